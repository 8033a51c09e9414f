#!/usr/bin/env python3
"""Local stand-in for the maker's web services, a test tool.

A threaded HTTP/1.1 server on 127.0.0.1 that serves files with Range
support, the service replies and store pages of routes.py, records every
request and can be told to misbehave per path. Standard library only.

    python3 standin.py --port 0 --port-file FILE [--data DIR] [--files DIR]...

Files: GET /files/NAME serves NAME from the data folder (where uploads go),
else from the read-only --files folders (the packages built for tests).

Control API (JSON; control requests are not recorded):
    GET  /_standin/requests                    the request log
    POST /_standin/reset                       clears the log and all faults
    POST /_standin/fault?path=P&mode=M[&arg=N][&times=N]
         modes 404, 500, truncate (N bytes then close), endless,
         slow (N ms per 64 KiB), huge (N bytes), badjson, badxml,
         gzip (the reply gzip-compressed, without Content-Encoding, as
         services that compress send it), off; times=N: only N times
    POST /_standin/files?name=NAME             body = the file's bytes
    POST /_standin/reply?path=P[&status=N][&type=T]
         body = the reply P gives from now on in place of its canned one
"""

import argparse
import gzip
import json
import os
import re
import shutil
import signal
import socket
import socketserver
import sys
import tempfile
import threading
import time
from email.utils import formatdate

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import routes  # noqa: E402
from messages import Reply, Request  # noqa: E402

CHUNK = 64 * 1024
HUGE_DEFAULT = 16 * 1024 * 1024
MAX_LINE = 64 * 1024
MAX_HEADERS = 200
FAULT_MODES = {"404", "500", "truncate", "endless", "slow", "huge", "badjson", "badxml", "gzip", "off"}


class Fault:
    def __init__(self, mode, arg, times):
        self.mode = mode
        self.arg = arg
        self.times = times  # None: until reset


class State:
    """What every connection thread shares: the log, the faults, the folders."""

    def __init__(self, data_dir, fixture_dirs):
        self.lock = threading.Lock()
        self.log = []
        self.faults = {}
        self.replies = {}
        self.uploads = []  # saves uploaded to the save service
        self.data_dir = data_dir
        self.fixture_dirs = fixture_dirs

    def add(self, request):
        with self.lock:
            self.log.append(request.record())

    def take_fault(self, path):
        with self.lock:
            fault = self.faults.get(path)
            if fault is None:
                return None
            if fault.times is not None:
                fault.times -= 1
                if fault.times <= 0:
                    del self.faults[path]
            return fault

    def find_file(self, name):
        """A served file by its plain name: the data folder first, then the
        shipped fixtures. Names that could leave the folders find nothing."""
        if not safe_name(name):
            return None
        for folder in [self.data_dir] + self.fixture_dirs:
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                return path
        return None


def safe_name(name):
    return bool(name) and name not in (".", "..") and not re.search(r"[/\\\x00:]", name) \
        and not name.startswith(".")


def status_text(status):
    return {200: "OK", 206: "Partial Content", 400: "Bad Request", 404: "Not Found",
            405: "Method Not Allowed", 416: "Range Not Satisfiable",
            500: "Internal Server Error"}.get(status, "Status")


def parse_range(spec, size):
    """(first, last) of a single byte range, None when absent or not
    understood (the whole file is sent), "bad" when it cannot be met."""
    if not spec:
        return None
    match = re.fullmatch(r"\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*", spec)
    if not match or (not match.group(1) and not match.group(2)):
        return None
    if match.group(1):
        first = int(match.group(1))
        last = int(match.group(2)) if match.group(2) else size - 1
    else:
        length = int(match.group(2))
        if length == 0:
            return "bad"
        first, last = max(0, size - length), size - 1
    if first >= size or last < first:
        return "bad"
    return first, min(last, size - 1)


class Handler(socketserver.StreamRequestHandler):
    """HTTP/1.1 with keep-alive; request lines are split at single spaces
    only, so any other byte may travel raw in the target."""

    timeout = 60

    def handle(self):
        try:
            while self.handle_one():
                pass
        except (ConnectionError, socket.timeout, OSError):
            pass

    def read_line(self):
        line = self.rfile.readline(MAX_LINE + 1)
        if len(line) > MAX_LINE:
            raise ConnectionError("line too long")
        return line

    def handle_one(self):
        line = self.read_line()
        while line in (b"\r\n", b"\n"):
            line = self.read_line()
        if not line:
            return False
        line = line.rstrip(b"\r\n")
        first, last = line.find(b" "), line.rfind(b" ")
        if first < 0:
            self.send_simple(400, b"bad request line", close=True)
            return False
        method = line[:first].decode("latin-1")
        if first == last or not line[last + 1:].startswith(b"HTTP/"):
            target, version = line[first + 1:], "HTTP/1.0"
        else:
            target, version = line[first + 1:last], line[last + 1:].decode("latin-1")
        headers = []
        while True:
            header = self.read_line()
            if header in (b"\r\n", b"\n", b""):
                break
            if len(headers) >= MAX_HEADERS:
                raise ConnectionError("too many headers")
            name, _, value = header.decode("latin-1").partition(":")
            headers.append((name.strip(), value.strip()))
        request = Request(method, target, version, headers, b"")
        if (request.header("Expect") or "").lower() == "100-continue":
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
            self.wfile.flush()
        request.body = self.read_body(request)
        self.keep_alive = self.wants_keep_alive(request)
        self.dispatch(request)
        return self.keep_alive

    def read_body(self, request):
        if (request.header("Transfer-Encoding") or "").lower() == "chunked":
            body = bytearray()
            while True:
                size = int(self.read_line().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.read_line() not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(body)
                body += self.rfile.read(size)
                self.read_line()
        length = int(request.header("Content-Length") or "0")
        return self.rfile.read(length) if length > 0 else b""

    @staticmethod
    def wants_keep_alive(request):
        connection = (request.header("Connection") or "").lower()
        if request.version == "HTTP/1.1":
            return connection != "close"
        return connection == "keep-alive"

    # -- replies ---------------------------------------------------------

    def start_reply(self, status, headers, length, close=False):
        if close:
            self.keep_alive = False
        lines = ["HTTP/1.1 %d %s" % (status, status_text(status)),
                 "Date: " + formatdate(usegmt=True), "Server: qel-standin"]
        lines += ["%s: %s" % pair for pair in headers]
        if length is not None:
            lines.append("Content-Length: %d" % length)
        lines.append("Connection: " + ("keep-alive" if self.keep_alive else "close"))
        self.wfile.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))

    def send_simple(self, status, body, content_type="text/plain; charset=utf-8", close=False):
        self.start_reply(status, [("Content-Type", content_type)], len(body), close)
        self.wfile.write(body)
        self.wfile.flush()

    def send_reply(self, reply, head_only=False):
        self.start_reply(reply.status, reply.headers, len(reply.body))
        if not head_only:
            self.wfile.write(reply.body)
        self.wfile.flush()

    # -- dispatch --------------------------------------------------------

    def dispatch(self, request):
        state = self.server.state
        if request.path.startswith("/_standin/"):
            self.control(request)
            return
        state.add(request)
        fault = state.take_fault(request.path)
        if fault and fault.mode in ("404", "500"):
            self.send_simple(int(fault.mode), b"fault %s" % fault.mode.encode())
            return
        if fault and fault.mode == "badjson":
            self.send_simple(200, b'{"rows": [{"version": "9.9', "application/json")
            return
        if fault and fault.mode == "badxml":
            self.send_simple(200, b"<?xml version=\"1.0\"?><datas><uploadResult><code>1</co",
                             "text/xml")
            return
        if fault and fault.mode == "endless":
            self.send_endless()
            return
        if request.path.startswith("/files/"):
            self.send_file(request, fault)
            return
        with state.lock:
            reply = state.replies.get(request.path)
        if reply is None:
            reply = routes.reply_for(request, state)
        if fault and fault.mode == "gzip":
            self.send_reply(Reply(reply.status, gzip.compress(reply.body), reply.headers[0][1]))
        elif fault:
            self.send_faulty(reply, fault)
        else:
            self.send_reply(reply, request.method == "HEAD")

    def send_file(self, request, fault):
        if request.method not in ("GET", "HEAD"):
            self.send_simple(405, b"files are read only")
            return
        path = self.server.state.find_file(request.path[len("/files/"):])
        if not path:
            self.send_simple(404, b"no such file")
            return
        size = os.path.getsize(path)
        common = [("Content-Type", "application/octet-stream"), ("Accept-Ranges", "bytes"),
                  ("Last-Modified", formatdate(os.path.getmtime(path), usegmt=True))]
        wanted = parse_range(request.header("Range"), size)
        if wanted == "bad":
            self.start_reply(416, common + [("Content-Range", "bytes */%d" % size)], 0)
            self.wfile.flush()
            return
        status, first, last = 200, 0, size - 1
        if wanted:
            status, (first, last) = 206, wanted
            common.append(("Content-Range", "bytes %d-%d/%d" % (first, last, size)))
        length = last - first + 1 if size else 0
        if fault and fault.mode == "huge":
            self.send_faulty(Reply(status, read_part(path, first, length)), fault)
            return
        limit = fault.arg if fault and fault.mode == "truncate" else None
        if limit is not None:
            self.keep_alive = False
        self.start_reply(status, common, length)
        if request.method == "HEAD":
            self.wfile.flush()
            return
        delay = fault.arg / 1000.0 if fault and fault.mode == "slow" else 0
        with open(path, "rb") as source:
            source.seek(first)
            left = length if limit is None else min(length, limit)
            while left > 0:
                if delay:
                    time.sleep(delay)
                piece = source.read(min(CHUNK, left))
                if not piece:
                    break
                self.wfile.write(piece)
                self.wfile.flush()
                left -= len(piece)
        self.wfile.flush()

    def send_faulty(self, reply, fault):
        """A service reply sent with a truncate, slow or huge fault."""
        body = reply.body
        if fault.mode == "huge":
            size = fault.arg or HUGE_DEFAULT
            self.start_reply(reply.status, reply.headers, max(size, len(body)))
            self.wfile.write(body)
            left = size - len(body)
            filler = b" " * CHUNK
            while left > 0:
                self.wfile.write(filler[:min(CHUNK, left)])
                left -= CHUNK
            self.wfile.flush()
            return
        if fault.mode == "truncate":
            if len(body) <= fault.arg:
                body = body + b" " * (fault.arg + 1024 - len(body))
            self.start_reply(reply.status, reply.headers, len(body), close=True)
            self.wfile.write(body[:fault.arg])
            self.wfile.flush()
            return
        self.start_reply(reply.status, reply.headers, len(body))
        for start in range(0, max(len(body), 1), CHUNK):
            time.sleep(fault.arg / 1000.0)
            self.wfile.write(body[start:start + CHUNK])
            self.wfile.flush()

    def send_endless(self):
        self.start_reply(200, [("Content-Type", "application/octet-stream")], None, close=True)
        filler = b"x" * CHUNK
        while True:
            self.wfile.write(filler)
            self.wfile.flush()

    # -- control API -----------------------------------------------------

    def control(self, request):
        state = self.server.state
        name = request.path[len("/_standin/"):]
        params = request.params()
        if name == "requests" and request.method == "GET":
            with state.lock:
                body = json.dumps(state.log, ensure_ascii=False).encode("utf-8")
            self.send_simple(200, body, "application/json")
        elif name == "reset" and request.method == "POST":
            with state.lock:
                state.log.clear()
                state.faults.clear()
                state.replies.clear()
            self.send_simple(200, b'{"ok":true}', "application/json")
        elif name == "fault" and request.method == "POST":
            self.control_fault(params)
        elif name == "reply" and request.method == "POST":
            self.control_reply(request, params)
        elif name == "files" and request.method == "POST":
            target = params.get("name", "")
            if not safe_name(target):
                self.send_simple(400, b"bad file name")
                return
            with open(os.path.join(state.data_dir, target), "wb") as out:
                out.write(request.body)
            self.send_simple(200, b'{"ok":true}', "application/json")
        else:
            self.send_simple(404, b"no such control request")

    def control_reply(self, request, params):
        path = params.get("path", "")
        try:
            status = int(params.get("status", "200"))
        except ValueError:
            status = 0
        if not path.startswith("/") or not 100 <= status <= 599:
            self.send_simple(400, b"bad reply")
            return
        reply = Reply(status, request.body, params.get("type", "text/plain; charset=utf-8"))
        with self.server.state.lock:
            self.server.state.replies[path] = reply
        self.send_simple(200, b'{"ok":true}', "application/json")

    def control_fault(self, params):
        state = self.server.state
        path, mode = params.get("path", ""), params.get("mode", "")
        try:
            arg = int(params.get("arg", "0"))
            times = int(params["times"]) if "times" in params else None
        except ValueError:
            arg = -1
        if not path.startswith("/") or mode not in FAULT_MODES or arg < 0 or (times is not None and times < 1):
            self.send_simple(400, b"bad fault")
            return
        with state.lock:
            if mode == "off":
                state.faults.pop(path, None)
            else:
                state.faults[path] = Fault(mode, arg, times)
        self.send_simple(200, b'{"ok":true}', "application/json")


def read_part(path, first, length):
    with open(path, "rb") as source:
        source.seek(first)
        return source.read(length)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def main():
    parser = argparse.ArgumentParser(description="Local stand-in for the web services.")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--data", help="folder of served and uploaded files (default: a temporary one)")
    parser.add_argument("--files", action="append", default=[], help="read-only folder of served files")
    options = parser.parse_args()

    own_data = options.data is None
    data_dir = tempfile.mkdtemp(prefix="qel-standin-") if own_data else options.data
    os.makedirs(data_dir, exist_ok=True)
    server = Server(("127.0.0.1", options.port), Handler)
    server.state = State(data_dir, options.files)
    port = server.server_address[1]
    if options.port_file:
        partial = options.port_file + ".part"
        with open(partial, "w") as out:
            out.write("%d\n" % port)
        os.replace(partial, options.port_file)

    def stop(*_):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
        if own_data:
            shutil.rmtree(data_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
