"""Draws the program icon (32 x 32, 32-bit) into the .ico file named on the
command line: a blue rounded square with a white game pad."""
import struct
import sys

SIZE = 32


def pixel(x, y):
    inside = (min(x, SIZE - 1 - x) + min(y, SIZE - 1 - y)) >= 3 or (
        2 <= x <= SIZE - 3 and 2 <= y <= SIZE - 3)
    if not inside:
        return (0, 0, 0, 0)
    pad = 7 <= y <= 22 and 5 <= x <= 26 and not (17 <= y and 11 <= x <= 20)
    cross = (9 <= x <= 13 and y == 13) or (x == 11 and 11 <= y <= 15)
    buttons = (x - 21) ** 2 + (y - 12) ** 2 <= 2 or (x - 18) ** 2 + (y - 15) ** 2 <= 2
    if pad and not cross and not buttons:
        return (255, 255, 255, 255)
    return (0xF5, 0x9B, 0x3A, 255)  # B, G, R, A


def main(path):
    rows = []
    for y in reversed(range(SIZE)):  # bottom-up rows
        rows.append(b"".join(struct.pack("4B", *pixel(x, y)) for x in range(SIZE)))
    mask = b"\0" * (SIZE * 4)  # 32 one-bit rows padded to 4 bytes; alpha decides
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    image = header + b"".join(rows) + mask
    icon = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22)
    with open(path, "wb") as f:
        f.write(icon + image)


if __name__ == "__main__":
    main(sys.argv[1])
