"""The store pages of the page host and the login pages of the user host, as
plain HTML whose links are the "qel:" page commands real pages send."""

import html

import catalog

ACTIONS = {
    "homev2": "首页推荐",
    "storev2": "游戏商店",
    "bigv2": "大型游戏",
    "wangyouv2": "网游",
    "categoryv2": "分类",
    "brandv2": "品牌游戏",
    "cundangv2": "存档",
    "searchv2": "搜索",
    "feedbackv2": "问题反馈",
}


def page(title, body):
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%s</title></head>\n<body>\n"
            "<h1>%s</h1>\n%s</body></html>\n" % (html.escape(title), html.escape(title), body)).encode("utf-8")


def link(href, text):
    return '<p><a href="%s">%s</a></p>\n' % (html.escape(href, quote=True), html.escape(text))


def download_command(host, item):
    return ("qel:download|url=http://%s/files/%s|name=%s|type=%s|size=%s|package=%s|version=%s|icon=http://%s/files/%s"
            % (host, item["file"], item["name"].replace(" ", "%20"), item["type"], item.get("size", "1.2M"),
               item["package"], item["version"], host, catalog.ICON))


def save_command(host, save):
    return ("qel:download|url=http://%s/files/%s|name=[存档] %s|type=gsv|size=%sK|package=|version=|icon=http://%s/files/%s"
            % (host, save["file"], save["appName"], int(save["size"]) // 1000, host, catalog.ICON))


def device_line(params):
    if params.get("ifconnected") != "1":
        return "<p>未连接手机</p>\n"
    facts = ("density", "sysversion", "cpu", "mobile_brand")
    return "<p>已连接手机: %s</p>\n" % html.escape(" / ".join(params.get(k, "") for k in facts))


def store_links(host):
    """The commands every store page offers besides its games."""
    base = "http://%s/index.php?action=" % host
    return (link("qel:navigate|url=%sbigv2&opt=index" % base, "大型游戏")
            + link("qel:navigate|url=%swangyouv2&opt=index" % base, "网游")
            + link("qel:navigate|url=%scategoryv2&opt=index" % base, "分类")
            + link("qel:biggame", "大型游戏专区")
            + link("qel:refresh", "刷新")
            + link("qel:login|userid=%s|username=%s" % (catalog.USERS["测试玩家"], "测试玩家"), "登录")
            + link("http://%s/common/login.html" % host, "登录页"))


def index_page(host, params):
    """/index.php: the page that its "action" names, or None."""
    action = params.get("action", "")
    title = ACTIONS.get(action)
    if title is None:
        return None
    body = device_line(params)
    if action == "feedbackv2":
        facts = " / ".join("%s=%s" % (k, params[k]) for k in ("version", "pc", "mobile") if k in params)
        body += "<p>%s</p>\n" % html.escape(facts) + link("qel:win_close", "关闭")
        return page(title, body)
    if action == "cundangv2":
        for save in catalog.SAVES:
            body += link(save_command(host, save), "%s - %s" % (save["appName"], save["title"]))
        return page(title, body + link("qel:refresh", "刷新"))
    games = catalog.GAMES
    if action == "searchv2":
        wanted = params.get("q", "")
        body += "<p>搜索: %s</p>\n" % html.escape(wanted)
        games = [g for g in games if wanted and (wanted in g["name"] or wanted in g["package"])]
    for game in games:
        body += link(download_command(host, game), game["name"])
    return page(title, body + store_links(host))


def login_page(host):
    return page("登录", (
        '<form action="/common/dologin.php" method="get">'
        '<input name="username"><input type="submit" value="登录"></form>\n'
        + link("qel:login|userid=%s|username=%s" % (catalog.USERS["测试玩家"], "测试玩家"), "测试玩家")))


def login_result(params):
    """The page a login form leads to: it sends "qel:login" at once, or
    shows the refusal."""
    name = params.get("username", "")
    user_id = catalog.USERS.get(name)
    if not user_id:
        return 200, page("登录失败", "<p>用户名不存在</p>\n")
    command = "qel:login|userid=%s|username=%s" % (user_id, name)
    body = ('<meta http-equiv="refresh" content="0;url=%s">\n' % html.escape(command, quote=True)
            + link(command, name))
    return 200, page("登录成功", body)

