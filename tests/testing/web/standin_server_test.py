"""The web stand-in's own behaviour: files and ranges, the request log, the
misbehaviour switches and the control API, over raw sockets."""

import base64
import gzip
import json
import os
import shutil
import socket
import sys
import tempfile
import threading
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testing", "web"))
import standin  # noqa: E402

PAYLOAD = bytes(range(256)) * 1024  # 256 KiB: several 64 KiB chunks


def exchange(port, request, limit=None):
    """Sends raw request bytes; returns (status, headers, body, closed)."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(request)
        data = b""
        while b"\r\n\r\n" not in data:
            piece = s.recv(65536)
            if not piece:
                break
            data += piece
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        status = int(lines[0].split(" ")[1])
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        length = int(headers["content-length"]) if "content-length" in headers else None
        closed = False
        while (length is None or len(body) < length) and (limit is None or len(body) < limit):
            piece = s.recv(65536)
            if not piece:
                closed = True
                break
            body += piece
        return status, headers, body, closed


def get(port, target, extra=b"", method=b"GET", body=b""):
    request = method + b" " + target + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extra
    if body or method == b"POST":
        request += b"Content-Length: %d\r\n" % len(body)
    return exchange(port, request + b"\r\n" + body)


class StandInFixture(unittest.TestCase):
    """A stand-in on a free port with a data folder holding game.apk and an
    empty folder of shipped files."""

    def setUp(self):
        self.data = tempfile.mkdtemp()
        self.server = standin.Server(("127.0.0.1", 0), standin.Handler)
        self.shipped = tempfile.mkdtemp()
        self.server.state = standin.State(self.data, [self.shipped])
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05})
        self.thread.start()
        with open(os.path.join(self.data, "game.apk"), "wb") as out:
            out.write(PAYLOAD)

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()
        shutil.rmtree(self.data)
        shutil.rmtree(self.shipped)

    def control(self, target, body=b""):
        status, _, reply, _ = get(self.port, b"/_standin/" + target, method=b"POST", body=body)
        return status, reply

    def log(self):
        status, _, body, _ = get(self.port, b"/_standin/requests")
        self.assertEqual(status, 200)
        return json.loads(body)

    def fault(self, path, mode, arg=0, times=None):
        target = b"fault?path=%s&mode=%s&arg=%d" % (path.encode(), mode.encode(), arg)
        if times:
            target += b"&times=%d" % times
        self.assertEqual(self.control(target)[0], 200)



class StandInTest(StandInFixture):
    def test_whole_file_and_ranges(self):
        status, headers, body, _ = get(self.port, b"/files/game.apk")
        self.assertEqual((status, body), (200, PAYLOAD))
        self.assertEqual(headers["accept-ranges"], "bytes")
        size = len(PAYLOAD)
        cases = [
            (b"bytes=100-199", 100, 199),
            (b"bytes=1000-", 1000, size - 1),
            (b"bytes=-10", size - 10, size - 1),
            (b"bytes=5-999999999", 5, size - 1),
        ]
        for spec, first, last in cases:
            with self.subTest(spec=spec):
                status, headers, body, _ = get(self.port, b"/files/game.apk", b"Range: " + spec + b"\r\n")
                self.assertEqual(status, 206)
                self.assertEqual(headers["content-range"], "bytes %d-%d/%d" % (first, last, size))
                self.assertEqual(body, PAYLOAD[first:last + 1])
        status, headers, body, _ = get(self.port, b"/files/game.apk", b"Range: bytes=%d-\r\n" % size)
        self.assertEqual((status, headers["content-range"], body), (416, "bytes */%d" % size, b""))
        status, headers, body, _ = get(self.port, b"/files/game.apk", method=b"HEAD")
        self.assertEqual((status, headers["content-length"], body), (200, str(size), b""))

    def test_shipped_files_come_after_the_data_folder(self):
        for folder, name, content in ((self.shipped, "game.apk", b"shipped"), (self.shipped, "other.gpk", b"gpk")):
            with open(os.path.join(folder, name), "wb") as out:
                out.write(content)
        self.assertEqual(get(self.port, b"/files/game.apk")[2], PAYLOAD)
        self.assertEqual(get(self.port, b"/files/other.gpk")[2], b"gpk")

    def test_missing_and_escaping_files(self):
        for target in (b"/files/none.apk", b"/files/..%2Fgame.apk", b"/files/%2E%2E", b"/files/"):
            with self.subTest(target=target):
                self.assertEqual(get(self.port, target)[0], 404)

    def test_log_keeps_raw_targets_headers_and_bodies(self):
        content = "a\x01\u4e2d\u6587 b".encode("utf-8")
        get(self.port, b"/qel_tongji.php?number=404&content=" + content, b"User-Agent: PostData\r\n",
            method=b"POST")
        get(self.port, b"/api/x.php", method=b"POST", body=b"\x00\x01form")
        chunked = (b"POST /api/chunked HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                   b"Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n")
        exchange(self.port, chunked)
        log = self.log()
        self.assertEqual([r["path"] for r in log], ["/qel_tongji.php", "/api/x.php", "/api/chunked"])
        self.assertEqual(base64.b64decode(log[0]["query_b64"]), b"number=404&content=" + content)
        self.assertEqual(log[0]["query"], "number=404&content=a\x01\u4e2d\u6587 b")
        self.assertEqual(log[0]["headers"]["User-Agent"], "PostData")
        self.assertEqual(base64.b64decode(log[1]["body_b64"]), b"\x00\x01form")
        self.assertEqual(base64.b64decode(log[2]["body_b64"]), b"abcde")

    def test_keep_alive_and_continue(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as s:
            s.sendall(b"POST /a HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n")
            self.assertTrue(s.recv(100).startswith(b"HTTP/1.1 100 Continue\r\n\r\n"))
            s.sendall(b"okGET /b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            replies = b""
            while True:
                piece = s.recv(65536)
                if not piece:
                    break
                replies += piece
        self.assertEqual(replies.count(b"HTTP/1.1 404"), 2)
        self.assertEqual([r["path"] for r in self.log()], ["/a", "/b"])

    def test_status_faults(self):
        for mode in ("404", "500"):
            with self.subTest(mode=mode):
                self.fault("/files/game.apk", mode)
                self.assertEqual(get(self.port, b"/files/game.apk")[0], int(mode))

    def test_truncated_body_declares_more_than_it_sends(self):
        self.fault("/files/game.apk", "truncate", 70000)
        status, headers, body, closed = get(self.port, b"/files/game.apk")
        self.assertEqual((status, headers["content-length"]), (200, str(len(PAYLOAD))))
        self.assertEqual(body, PAYLOAD[:70000])
        self.assertTrue(closed)
        self.fault("/pc/none.php", "truncate", 4)
        status, headers, body, closed = get(self.port, b"/pc/none.php")
        self.assertGreater(int(headers["content-length"]), 4)
        self.assertEqual((len(body), closed), (4, True))

    def test_endless_body_has_no_length(self):
        self.fault("/files/game.apk", "endless")
        status, headers, body, closed = exchange(
            self.port, b"GET /files/game.apk HTTP/1.1\r\nHost: x\r\n\r\n", limit=3 * len(PAYLOAD))
        self.assertEqual(status, 200)
        self.assertNotIn("content-length", headers)
        self.assertGreaterEqual(len(body), 3 * len(PAYLOAD))
        self.assertFalse(closed)

    def test_slow_and_huge_replies_stay_whole(self):
        self.fault("/files/game.apk", "slow", 1)
        self.assertEqual(get(self.port, b"/files/game.apk")[2], PAYLOAD)
        self.fault("/files/game.apk", "huge", 3 * 1024 * 1024)
        status, headers, body, _ = get(self.port, b"/files/game.apk")
        self.assertEqual((status, int(headers["content-length"]), len(body)), (200, 3 * 1024 * 1024, 3 * 1024 * 1024))
        self.assertEqual(body[:len(PAYLOAD)], PAYLOAD)

    def test_malformed_json_and_xml(self):
        self.fault("/pc/qel_helper_update.php", "badjson")
        self.fault("/api/qel_sf_upload_2.php", "badxml")
        body = get(self.port, b"/pc/qel_helper_update.php")[2]
        self.assertRaises(ValueError, json.loads, body)
        body = get(self.port, b"/api/qel_sf_upload_2.php", method=b"POST")[2]
        self.assertRaises(ElementTree.ParseError, ElementTree.fromstring, body)

    def test_set_reply_and_gzip(self):
        self.assertEqual(self.control(b"reply?path=/pc/qel_helper_update.php&type=application/json",
                                      b'{"rows":[]}')[0], 200)
        status, headers, body, _ = get(self.port, b"/pc/qel_helper_update.php")
        self.assertEqual((status, headers["content-type"], body), (200, "application/json", b'{"rows":[]}'))
        self.fault("/pc/qel_helper_update.php", "gzip")
        status, headers, body, _ = get(self.port, b"/pc/qel_helper_update.php")
        self.assertNotIn("content-encoding", headers)
        self.assertEqual((body[0], body[2]), (0x1F, 0x08))
        self.assertEqual(gzip.decompress(body), b'{"rows":[]}')
        self.assertEqual(self.control(b"reply?path=/x&status=503", b"busy")[0], 200)
        self.assertEqual(get(self.port, b"/x")[:3:2], (503, b"busy"))
        self.control(b"reset")
        self.assertEqual(get(self.port, b"/x")[0], 404)

    def test_counted_fault_then_normal_service(self):
        self.fault("/files/game.apk", "500", times=2)
        self.assertEqual([get(self.port, b"/files/game.apk")[0] for _ in range(3)], [500, 500, 200])
        self.fault("/files/game.apk", "404")
        self.fault("/files/game.apk", "off")
        self.assertEqual(get(self.port, b"/files/game.apk")[0], 200)

    def test_reset_clears_log_and_faults(self):
        self.fault("/files/game.apk", "404")
        get(self.port, b"/files/game.apk")
        self.assertEqual(self.control(b"reset")[0], 200)
        self.assertEqual(self.log(), [])
        self.assertEqual(get(self.port, b"/files/game.apk")[0], 200)

    def test_bad_control_requests_are_refused(self):
        for target in (b"fault?path=/a&mode=melt", b"fault?path=a&mode=404", b"fault?path=/a&mode=slow&arg=x",
                       b"files?name=../evil", b"files?name=a%2Fb", b"files?name=", b"reply?path=x",
                       b"reply?path=/a&status=1000", b"nothing"):
            with self.subTest(target=target):
                self.assertIn(self.control(target)[0], (400, 404))
        self.assertEqual(sorted(os.listdir(self.data)), ["game.apk"])
        self.assertEqual(self.log(), [])

    def test_uploaded_file_is_served(self):
        name = "\u5b58\u6863.gsv".encode("utf-8")
        quoted = b"".join(b"%%%02X" % c for c in name)
        self.assertEqual(self.control(b"files?name=" + quoted, b"save bytes")[0], 200)
        self.assertEqual(get(self.port, b"/files/" + quoted)[2], b"save bytes")


if __name__ == "__main__":
    unittest.main(verbosity=1)
