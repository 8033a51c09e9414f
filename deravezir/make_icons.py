#!/usr/bin/env python3
"""Writes the fallback icons apk.ico and gpk.ico into the folder given as
argument: a rounded tile in the kind's colour with a lighter box on it, at 48
and 96 pixels, as 32-bit images with alpha."""
import os
import struct
import sys

KINDS = {"apk.ico": (0x3C, 0xB3, 0x71), "gpk.ico": (0xF0, 0x8C, 0x1E)}
EDGES = (48, 96)


def inside_round_rect(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def pixels(size, color):
    """Rows bottom-up, BGRA."""
    rows = []
    light = tuple(min(255, c + (255 - c) // 2) for c in color)
    for row in range(size):
        y = size - 1 - row + 0.5
        line = bytearray()
        for col in range(size):
            x = col + 0.5
            if not inside_round_rect(x, y, size, size / 6):
                line += b"\0\0\0\0"
                continue
            box = size * 0.3 <= x <= size * 0.7 and size * 0.35 <= y <= size * 0.7
            r, g, b = light if box else color
            line += bytes((b, g, r, 255))
        rows.append(bytes(line))
    return b"".join(rows)


def image(size, color):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels(size, color) + b"\0" * (mask_row * size)


def icon(color):
    images = [image(edge, color) for edge in EDGES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for edge, data in zip(EDGES, images):
        out += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, color in KINDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(icon(color))


if __name__ == "__main__":
    main()
