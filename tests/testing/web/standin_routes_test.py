"""The stand-in's canned services and pages, read the way the program and
its libraries read them."""

import gzip
import hashlib
import html
import json
import os
import re
import sys
import unittest
import urllib.parse
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin_server_test import StandInFixture, get  # noqa: E402

import textcode  # noqa: E402  (on the path through standin_server_test)

BOUNDARY = "---------------------------ui49m940b945e1"


def multipart(fields, archive, icon):
    """The save upload's body as the program builds it."""
    body = b""
    for name, value in fields:
        body += ("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n"
                 % (BOUNDARY, name, value)).encode("utf-8")
    body += ("--%s\r\nContent-Disposition: form-data; name=\"files\"; filename=\"C:\\a\\1.gsv\"\r\n"
             "Content-Type: application/octet-stream\r\n\r\n" % BOUNDARY).encode() + archive
    body += ("\r\n--%s\r\nContent-Disposition: form-data; name=\"iconFiles\"; filename=\"C:\\a\\i.png\"\r\n"
             "Content-Type: application/octet-stream\r\n\r\n" % BOUNDARY).encode() + icon
    body += ("\r\n--%s\r\nContent-Disposition: form-data; name=\"Submit\"\r\n\r\nsubmit\r\n--%s--"
             % (BOUNDARY, BOUNDARY)).encode()
    return body


UPLOAD_FIELDS = [("userid", "10001"), ("authorEmail", ""), ("author", "测试玩家"), ("packageName", "com.x.y"),
                 ("versionName", "1.0"), ("versionCode", "5"), ("appName", "游戏"), ("title", "存档一"),
                 ("descrption", "说明"), ("size", "4"), ("md5", "0" * 32), ("secret_key", "f" * 32)]


class ServicesTest(StandInFixture):
    def fetch(self, target, **kw):
        status, headers, body, _ = get(self.port, target.encode("utf-8"), **kw)
        self.assertEqual(status, 200, target)
        return body

    def test_text_coded_services_decode_to_their_json(self):
        page1 = json.loads(textcode.decode(self.fetch(
            "/qelhelper/qel_game_data_dic.php?pagesize=500&time=0&pagenum=1&key=k")))
        page2 = json.loads(textcode.decode(self.fetch(
            "/qelhelper/qel_game_data_dic.php?pagesize=500&time=0&pagenum=2&key=k")))
        self.assertEqual(page1["total"], "501")
        self.assertEqual(page1["rows"][0]["datapaths"], ["/sdcard/xingji", "/sdcard/Android/data/xj"])
        self.assertEqual(page2["rows"][0]["packagename"], "com.tobrelin.standin.other")
        offer = json.loads(textcode.decode(self.fetch("/qel427/qel_gsfinstaller.php?locale=cn&key=k")))
        self.assertEqual(sorted(r["type"] for r in offer["rows"]), [0, 1])
        self.assertTrue(all(r["url"].startswith("http://x/files/") for r in offer["rows"]),
                        "links lead back to the host the caller used")

    def test_json_services(self):
        self.assertEqual(self.control(b"files?name=QelSetup.exe", b"MZ setup")[0], 200)
        rows = json.loads(self.fetch("/pc/qel_helper_update.php"))["rows"]
        self.assertEqual(set(rows[0]), {"version", "path", "note", "size", "md5"})
        setup = self.fetch("/files/QelSetup.exe")
        self.assertEqual((rows[0]["size"], rows[0]["md5"]), (len(setup), hashlib.md5(setup).hexdigest()),
                         "the setup is announced as it is served")
        self.assertEqual(json.loads(self.fetch("/pc/qelinstaller_update.php"))["rows"][0]["version"], "2.50")

    def test_app_list_update_answers_for_the_asked_package(self):
        query = json.dumps({"rows": [{"packagename": "com.x.y", "version": "1.0", "versioncode": 5}], "total": 1})
        coded = urllib.parse.quote(textcode.encode(query.encode()), safe="")
        body = self.fetch("/qel420/qel_applist_update.php", method=b"POST",
                          body=("update=%s&locale=cn" % coded).encode())
        rows = json.loads(textcode.decode(body))["rows"]
        self.assertEqual((rows[0]["packagename"], rows[0]["downloadPaths"][0]["url"][:15]),
                         ("com.x.y", "http://x/files/"))
        empty = self.fetch("/qel420/qel_applist_update.php", method=b"POST", body=b"update=junk")
        self.assertEqual(json.loads(textcode.decode(empty)), {"rows": []})
        self.assertNotEqual(textcode.decode(self.fetch("/pc/stat.php", method=b"POST", body=b"QELVER=1000")), b"")

    def test_upload_lists_and_shares_a_save(self):
        def saves(user):
            root = ElementTree.fromstring(self.fetch("/api/qelsfv2/qel_sf_myupload.php?userid=" + user))
            self.assertEqual(root.tag, "datas")
            return [{child.tag: child.text or "" for child in save} for save in root]
        self.assertEqual(saves(""), [])
        canned = saves("10001")
        self.assertEqual(len(canned[0]), 19)
        self.assertEqual(canned[0]["icon"], canned[1]["icon"])

        reply = self.fetch("/api/qel_sf_upload_2.php", method=b"POST", body=multipart(UPLOAD_FIELDS, b"GSV!", b""),
                           extra=b"Content-Type: multipart/form-data; boundary=" + BOUNDARY.encode() + b"\r\n")
        result = ElementTree.fromstring(reply).find("uploadResult")
        self.assertEqual(result.findtext("code"), "1")
        uploaded = [s for s in saves("10001") if s["id"] == result.findtext("id")]
        self.assertEqual((uploaded[0]["title"], uploaded[0]["description"]), ("存档一", "说明"))
        archive = urllib.parse.urlparse(uploaded[0]["downloadPath"]).path
        self.assertEqual(self.fetch(archive), b"GSV!")

        missing = self.fetch("/api/qel_sf_upload_2.php", method=b"POST",
                             body=multipart(UPLOAD_FIELDS[1:], b"GSV!", b""),
                             extra=b"Content-Type: multipart/form-data; boundary=" + BOUNDARY.encode() + b"\r\n")
        self.assertEqual(ElementTree.fromstring(missing).findtext("uploadResult/code"), "0")

        self.assertIn(b"<code><![CDATA[1]]>", self.fetch("/api/qelsfv2/qel_sf_share.php?id=" + result.findtext("id")))
        self.assertNotIn(b"<code><![CDATA[1]]>", self.fetch("/api/qelsfv2/qel_sf_share.php?id="))

    def test_statistics_take_raw_content(self):
        self.fetch("/qel_tongji.php?number=404&content=a\x01b", method=b"POST")
        self.assertEqual(self.log()[0]["query"], "number=404&content=a\x01b")

    def test_gzip_switch_compresses_a_service(self):
        self.fault("/api/qelsfv2/qel_sf_share.php", "gzip")
        self.assertIn(b"<code><![CDATA[1]]>", gzip.decompress(self.fetch("/api/qelsfv2/qel_sf_share.php?id=3")))


class PagesTest(StandInFixture):
    def page(self, target):
        status, headers, body, _ = get(self.port, target.encode("utf-8"))
        return status, body.decode("utf-8")

    def commands(self, target):
        return [html.unescape(h) for h in re.findall(r'href="([^"]*)"', self.page(target)[1])]

    def test_every_page_offers_page_commands(self):
        for action in ("homev2&opt=new_indexs", "storev2&opt=index", "bigv2&opt=index", "wangyouv2&opt=index",
                       "categoryv2&opt=index", "brandv2&opt=index", "searchv2&opt=index&q=%E6%98%9F",
                       "feedbackv2&opt=index", "cundangv2&opt=index&page=1"):
            with self.subTest(action=action):
                commands = self.commands("/index.php?action=" + action)
                self.assertTrue(commands and any(c.startswith("qel:") for c in commands), commands)
        home = self.commands("/index.php?action=homev2&opt=new_indexs")
        for word in ("qel:download|url=http://x/files/", "qel:navigate|url=http://x/", "qel:refresh",
                     "qel:biggame", "qel:login|userid=10001|username=测试玩家"):
            self.assertTrue(any(c.startswith(word) for c in home), word)
        self.assertIn("qel:win_close", self.commands("/index.php?action=feedbackv2&opt=index"))
        saves = self.commands("/index.php?page=1&action=cundangv2&opt=index")
        self.assertTrue(any("|type=gsv|" in c for c in saves))
        self.assertEqual(self.page("/index.php?action=none")[0], 404)

    def test_pages_show_what_their_address_carries(self):
        _, page = self.page("/index.php?action=storev2&opt=index&ifconnected=1&density=240&sysversion=17"
                            "&cpu=armeabi-v7a&mobile_brand=HTC%20%E6%89%8B%E6%9C%BA")
        self.assertIn("240 / 17 / armeabi-v7a / HTC 手机", page)
        _, page = self.page("/index.php?action=searchv2&opt=index&q=a%26b%3Dc")
        self.assertIn("搜索: a&amp;b=c", page)
        _, page = self.page("/index.php?action=feedbackv2&opt=index&version=-1&mobile=HTC One")
        self.assertIn("version=-1 / mobile=HTC One", page)

    def test_login_pages_send_the_login_command(self):
        self.assertIn("qel:login|userid=", self.page("/common/login.html")[1])
        done = self.commands("/common/dologin.php?username=" + urllib.parse.quote("测试玩家"))
        self.assertIn("qel:login|userid=10001|username=测试玩家", done)
        self.assertFalse(any(c.startswith("qel:") for c in self.commands("/common/dologin.php?username=nobody")))
        status, headers, _, _ = get(self.port, b"/source/removecookie.php")
        self.assertEqual(status, 200)
        self.assertIn("expires=", headers["set-cookie"])


if __name__ == "__main__":
    unittest.main(verbosity=1)
