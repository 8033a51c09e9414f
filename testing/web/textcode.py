"""The system's text code, as the services send it: every byte as two letters
(high nibble from 'a', low nibble from 'A'), then Base64."""

import base64

HIGH, LOW = ord("a"), ord("A")


def pairs(plain):
    return bytes(c for b in plain for c in (HIGH + (b >> 4), LOW + (b & 15)))


def encode(plain):
    return base64.b64encode(pairs(plain))


def decode(coded):
    """The plain bytes of a text code, URL coding already undone; an odd last
    letter is dropped, as the program's reader does."""
    letters = base64.b64decode(coded + b"=" * (-len(coded) % 4))
    return bytes(((letters[i] - HIGH) & 15) << 4 | ((letters[i + 1] - LOW) & 15)
                 for i in range(0, len(letters) - 1, 2))
