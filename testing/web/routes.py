"""The stand-in's replies by path: the store and login pages (pages.py) and
every service the program and its libraries call, in the formats those
callers read. Replies are canned from catalog.py; a test changes one with
the control API (standin.py)."""

import hashlib
import json
import os
import re
import threading
import xml.sax.saxutils

import catalog
import pages
import textcode
from messages import Reply, form_fields


def host_of(request):
    """The host the caller used, so that links lead back to this stand-in."""
    return request.header("Host") or "127.0.0.1"


def html_reply(body):
    return Reply(200, body, "text/html; charset=utf-8")


def xml_text(value):
    return xml.sax.saxutils.escape(value)


# -- pages -----------------------------------------------------------------

def index(request, state):
    body = pages.index_page(host_of(request), request.params())
    return html_reply(body) if body else Reply(404, b"no such page")


def login(request, state):
    return html_reply(pages.login_page(host_of(request)))


def do_login(request, state):
    status, body = pages.login_result(request.params())
    return Reply(status, body, "text/html; charset=utf-8")


def remove_cookie(request, state):
    return Reply(200, pages.page("注销", ""), "text/html; charset=utf-8",
                         [("Set-Cookie", "qeluser=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/")])


# -- services --------------------------------------------------------------

def statistics(request, state):
    """Events arrive as the query; the body the sender reads is discarded."""
    return Reply(200, b"ok")


def dictionary(request, state):
    rows = catalog.DICTIONARY_PAGES.get(int(request.params().get("pagenum", "0") or "0"), [])
    body = {"total": str(catalog.DICTIONARY_TOTAL), "rows": rows}
    return Reply(200, textcode.encode(json.dumps(body, ensure_ascii=False).encode("utf-8")))


def built_file_facts(state, name):
    """Size and MD5 of a package as built for the stand-in, whatever a test
    stored under the same name in the data folder (a damaged copy is served
    in its place and no longer matches); (None, None) when none was built."""
    for folder in state.fixture_dirs:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                data = f.read()
            return len(data), hashlib.md5(data).hexdigest()
    return None, None


def google_services(request, state):
    host = host_of(request)
    rows = []
    for kind, name in catalog.GOOGLE_SERVICES.items():
        row = {"type": kind, "url": "http://%s/files/%s" % (host, name)}
        size, md5 = built_file_facts(state, name)
        if size is not None:
            row.update(size=size, md5=md5)
        rows.append(row)
    return Reply(200, textcode.encode(json.dumps({"rows": rows}).encode("utf-8")))


def self_update(request, state):
    """Announces the setup served as /files/QelSetup.exe with its size and
    MD5, read when asked (a test may replace the file). The version is the
    program's own, so no window opens an update dialog by itself, unless
    /files/update_version.txt names another."""
    setup = state.find_file(catalog.SETUP)
    data = b""
    if setup:
        with open(setup, "rb") as f:
            data = f.read()
    version_file = state.find_file(catalog.SETUP_VERSION_FILE)
    version = catalog.SETUP_VERSION
    if version_file:
        with open(version_file, encoding="utf-8") as f:
            version = f.read().strip()
    row = {"version": version, "path": "http://%s/files/%s" % (host_of(request), catalog.SETUP),
           "note": "1. 修复已知问题\r\n2. 提升下载速度", "size": len(data), "md5": hashlib.md5(data).hexdigest()}
    return Reply(200, json.dumps({"rows": [row]}, ensure_ascii=False).encode("utf-8"),
                         "application/json; charset=utf-8")


SAVE_KEYS = ["id", "title", "appName", "packageName", "versionName", "versionCode", "author", "shortDesc",
             "description", "icon", "size", "downloadCount", "downloadPath", "baiduUrl", "dateTimeMillis",
             "gameAppId", "gameId", "md5", "userIcon"]


def save_list(request, state):
    """The saves of the user in "userid": the canned ones, then those the
    user uploaded to this stand-in."""
    user = request.params().get("userid", "")
    host = host_of(request)
    saves = []
    if user:
        saves = [dict(s, icon="http://%s/files/%s" % (host, catalog.ICON),
                      downloadPath="http://%s/files/%s" % (host, s["file"])) for s in catalog.SAVES]
        with state.lock:
            saves += [s for s in state.uploads if s.get("userid") == user]
    items = "".join("<save>%s</save>" % "".join("<%s>%s</%s>" % (k, xml_text(str(s.get(k, ""))), k)
                                              for k in SAVE_KEYS) for s in saves)
    body = '<?xml version="1.0" encoding="utf-8"?><datas>%s</datas>' % items
    return Reply(200, body.encode("utf-8"), "text/xml; charset=utf-8")


UPLOAD_FIELDS = ["userid", "authorEmail", "author", "packageName", "versionName", "versionCode", "appName",
                 "title", "descrption", "size", "md5", "secret_key"]
upload_ids = iter(range(9001, 1 << 31))
upload_lock = threading.Lock()


def multipart_parts(request):
    """{name: (filename or None, bytes)} of a multipart/form-data body."""
    match = re.search(r"boundary=(.+)$", request.header("Content-Type") or "")
    if not match:
        return None
    boundary = b"--" + match.group(1).strip().strip('"').encode("latin-1")
    parts = {}
    for chunk in request.body.split(boundary)[1:]:
        if chunk.startswith(b"--"):
            break
        head, _, content = chunk.partition(b"\r\n\r\n")
        name = re.search(rb'name="([^"]*)"', head)
        if not name:
            continue
        filename = re.search(rb'filename="([^"]*)"', head)
        if content.endswith(b"\r\n"):
            content = content[:-2]
        parts[name.group(1).decode("utf-8", "replace")] = (
            filename.group(1).decode("utf-8", "replace") if filename else None, content)
    return parts


def upload_result(code, save_id=""):
    body = ('<?xml version="1.0" encoding="utf-8"?><datas><uploadResult><code>%s</code><id>%s</id>'
            "</uploadResult></datas>" % (code, save_id))
    return Reply(200, body.encode("utf-8"), "text/xml; charset=utf-8")


def save_upload(request, state):
    """Takes a save when every form field and the archive are there; the
    archive becomes a served file and the save joins its user's list."""
    parts = multipart_parts(request)
    if request.method != "POST" or not parts or any(f not in parts for f in UPLOAD_FIELDS + ["files"]) \
            or not parts["files"][1] or not parts["userid"][1]:
        return upload_result(0)
    with upload_lock:
        save_id = str(next(upload_ids))
    name = "upload_%s.gsv" % save_id
    with open(state.data_dir + "/" + name, "wb") as out:
        out.write(parts["files"][1])
    save = {k: parts[k][1].decode("utf-8", "replace") for k in UPLOAD_FIELDS}
    save.update(id=save_id, description=save["descrption"], file=name, dateTimeMillis="0",
                icon="http://%s/files/%s" % (host_of(request), catalog.ICON),
                downloadPath="http://%s/files/%s" % (host_of(request), name))
    with state.lock:
        state.uploads.append(save)
    return upload_result(1, save_id)


def save_share(request, state):
    save_id = request.params().get("id", "")
    shared = save_id.isdigit() and int(save_id) > 0
    body = "<datas><code><![CDATA[%d]]></code><msg><![CDATA[%s]]></msg></datas>" % (
        1 if shared else 0, "待审核" if shared else "存档不存在")
    return Reply(200, body.encode("utf-8"), "text/xml; charset=utf-8")


def update_config(request, state):
    row = {"version": "2.50", "path": "http://%s/files/%s" % (host_of(request), catalog.APK["file"]),
           "note": "新版本"}
    return Reply(200, json.dumps({"rows": [row]}, ensure_ascii=False).encode("utf-8"),
                         "application/json; charset=utf-8")


def app_list_update(request, state):
    """Offers an update for the first package of the query ("update=" and the
    URL-coded text code of {"rows":[...]}); nothing when there is none."""
    query = form_fields(request.body).get("update", "")
    rows = []
    try:
        asked = json.loads(textcode.decode(query.encode("latin-1")).decode("gbk", "replace"))
        first = asked["rows"][0]
        host = host_of(request)
        rows = [{"packagename": first["packagename"], "version": "99.0", "versioncode": 9900,
                 "filetype": "apk", "iconpath": "http://%s/files/%s" % (host, catalog.ICON),
                 "title": "新版本", "updateContent": "修复问题",
                 "downloadPaths": [{"name": "本地下载", "url": "http://%s/files/%s" % (host, catalog.APK["file"])}]}]
    except (ValueError, KeyError, IndexError, TypeError):
        pass
    return Reply(200, textcode.encode(json.dumps({"rows": rows}, ensure_ascii=False).encode("utf-8")))


def library_statistics(request, state):
    return Reply(200, textcode.encode(b'{"result":"ok"}'))


ROUTES = {
    "/index.php": index,
    "/common/login.html": login,
    "/common/dologin.php": do_login,
    "/source/removecookie.php": remove_cookie,
    "/qel_tongji.php": statistics,
    "/qelhelper/qel_game_data_dic.php": dictionary,
    "/qel427/qel_gsfinstaller.php": google_services,
    "/pc/qel_helper_update.php": self_update,
    "/api/qelsfv2/qel_sf_myupload.php": save_list,
    "/api/qel_sf_upload_2.php": save_upload,
    "/api/qelsfv2/qel_sf_share.php": save_share,
    "/pc/qelinstaller_update.php": update_config,
    "/qel420/qel_applist_update.php": app_list_update,
    "/pc/stat.php": library_statistics,
}


def reply_for(request, state):
    handler = ROUTES.get(request.path)
    if handler is None:
        return Reply(404, b"no such page")
    return handler(request, state)
