"""One request and one reply of the stand-in."""

import base64
import urllib.parse


class Request:
    """One parsed request. The target's bytes are kept as they came: the
    statistics service gets raw UTF-8 and 0x01 bytes in its query."""

    def __init__(self, method, target, version, headers, body):
        self.method = method
        self.version = version
        self.headers = headers  # list of (name, value), text as Latin-1
        self.body = body
        raw = target
        if raw.lower().startswith(b"http://"):
            slash = raw.find(b"/", 7)
            raw = raw[slash:] if slash >= 0 else b"/"
        path, _, query = raw.partition(b"?")
        self.raw_path = path
        self.query_bytes = query
        self.path = urllib.parse.unquote_to_bytes(path).decode("utf-8", "replace")
        self.query = query.decode("utf-8", "replace")

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def params(self):
        """Query parameters, percent-decoded as UTF-8; the last one wins."""
        pairs = urllib.parse.parse_qsl(self.query_bytes.decode("latin-1"), keep_blank_values=True,
                                       encoding="utf-8", errors="replace")
        return dict(pairs)

    def record(self):
        headers = {}
        for key, value in self.headers:
            headers[key] = headers[key] + ", " + value if key in headers else value
        return {
            "method": self.method,
            "path": self.path,
            "query": self.query,
            "query_b64": base64.b64encode(self.query_bytes).decode("ascii"),
            "headers": headers,
            "body_b64": base64.b64encode(self.body).decode("ascii"),
        }


class Reply:
    def __init__(self, status=200, body=b"", content_type="text/plain; charset=utf-8", headers=None):
        self.status = status
        self.body = body
        self.headers = [("Content-Type", content_type)] + list(headers or [])


def form_fields(text_bytes):
    """Fields of a query or form body, percent-decoded byte for byte (the
    values read as Latin-1, so any code page survives); the last one wins."""
    return dict(urllib.parse.parse_qsl(text_bytes.decode("latin-1"), keep_blank_values=True, encoding="latin-1"))
