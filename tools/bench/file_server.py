#!/usr/bin/env python3
"""A fast local file server for the download benchmarks: serves one file
with Range support by sendfile, optionally throttled, and appends one line
per request to a log: "<range start> <bytes sent>".

    file_server.py FILE --port-file F --log L [--rate BYTES_PER_SECOND]
"""
import argparse
import os
import socket
import socketserver
import threading
import time

CHUNK = 256 * 1024


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        head = b""
        while b"\r\n\r\n" not in head:
            data = self.request.recv(4096)
            if not data:
                return
            head += data
        start = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"range":
                start = int(value.strip()[6:].split(b"-")[0] or 0)
        size = self.server.size
        status = "206 Partial Content" if start else "200 OK"
        reply = ["HTTP/1.1 " + status, "Content-Length: %d" % (size - start), "Accept-Ranges: bytes",
                 "Connection: close"]
        if start:
            reply.append("Content-Range: bytes %d-%d/%d" % (start, size - 1, size))
        self.request.sendall(("\r\n".join(reply) + "\r\n\r\n").encode())
        sent = 0
        try:
            with open(self.server.path, "rb") as f:
                offset = start
                began = time.monotonic()
                while offset < size:
                    count = min(CHUNK, size - offset)
                    n = os.sendfile(
                        self.request.fileno(), f.fileno(), offset, count)
                    if n <= 0:
                        break
                    offset += n
                    sent += n
                    if self.server.rate:
                        ahead = began + sent / self.server.rate - time.monotonic()
                        if ahead > 0:
                            time.sleep(ahead)
        except OSError:
            pass
        finally:
            with self.server.log_lock, open(self.server.log, "a") as log:
                log.write("%d %d\n" % (start, sent))


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--rate", type=float, default=0)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.path, server.size = args.file, os.path.getsize(args.file)
    server.log, server.log_lock, server.rate = args.log, threading.Lock(), args.rate
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
