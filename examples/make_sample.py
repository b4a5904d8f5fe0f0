#!/usr/bin/env python3
"""Writes sample.bmp: a 96 x 64, 24-bit picture in seven greys (a moon over
hills), the kind of picture zorvanel converts. Run: python3 make_sample.py"""
import math
import struct

WIDTH, HEIGHT = 96, 64
GREYS = [255, 213, 170, 128, 85, 43, 0]  # level 0 (white) to level 6 (black)


def level_at(x, y):
    # moon with a darker rim, upper right
    d = math.hypot(x - 70, y - 16)
    if d < 8:
        return 0
    if d < 10:
        return 1
    # far hills, near hills, then ground
    far = 34 + 6 * math.sin(x / 9.0)
    near = 44 + 5 * math.sin(x / 6.0 + 2.0)
    if y > 56:
        return 6
    if y > near:
        return 5 if (x + y) % 7 else 6
    if y > far:
        return 4
    # sky in three bands, lighter towards the top
    return 1 if y < 12 else (2 if y < 24 else 3)


def main():
    rows = bytearray()
    for y in reversed(range(HEIGHT)):  # rows are stored bottom-up
        for x in range(WIDTH):
            g = GREYS[level_at(x, y)]
            rows += bytes((g, g, g))
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    header = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    with open("sample.bmp", "wb") as f:
        f.write(header + info + rows)


if __name__ == "__main__":
    main()
