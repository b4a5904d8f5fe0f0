#!/usr/bin/env python3
"""Writes a small seed corpus for the fuzz targets into DIR/picture,
DIR/names, DIR/display_name and DIR/program_file. Usage: make_seeds.py DIR"""
import os
import random
import struct
import sys

GREYS = [250, 210, 170, 130, 90, 50, 10]


def bitmap(info_size=40, offset=None, width=96, height=64, bits=24, seed=0):
    offset = 14 + info_size if offset is None else offset
    rng = random.Random(seed)
    rows = bytearray()
    for _ in range(64 * 96):
        g = GREYS[rng.randrange(7)]
        rows += bytes((rng.randrange(256), g, rng.randrange(256)))
    for level, g in enumerate(GREYS):  # all seven shades, whatever the draw
        rows[3 * level + 1] = g
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, 0, len(rows), 0, 0, 0, 0)
    info = info.ljust(info_size, b"\0")
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    return (header + info).ljust(offset, b"\0") + rows


def program_file(variable, display, seed=0):
    """A calculator file as the converter writes it, with random planes."""
    rng = random.Random(seed)
    planes = bytearray()
    for _ in range(2304 // 3):  # three plane bytes that never set all planes at once
        p0, p1 = rng.randrange(256), rng.randrange(256)
        planes += bytes((p0, p1, rng.randrange(256) & ~(p0 & p1) & 0xFF))
    l = len(display)
    body = b"Zorvanel 1.0\0" + bytes((l + 1,)) + display + b"\0" + planes
    data = (struct.pack("<HH", 11, l + 2321) + b"\x06" + variable.ljust(8, b"\0")
            + struct.pack("<HH", l + 2321, l + 2319) + body)
    head = b"**TI83**\x1a\x0a\x00" + bytes(42) + struct.pack("<H", len(data))
    return head + data + struct.pack("<H", sum(data) & 0xFFFF)


def main():
    out = sys.argv[1]
    seeds = {
        "picture": {
            "header40": bitmap(40),
            "header108": bitmap(108, seed=1),
            "header124": bitmap(124, seed=2),
            "far_offset": bitmap(40, offset=200, seed=3),
            "top_down": bitmap(40, height=-64),
            "eight_bit": bitmap(40, bits=8),
            "cut_header": bitmap(40)[:30],
            "cut_pixels": bitmap(40)[:10000],
            "empty": b"",
        },
        "names": {
            "plain": b"picture.bmp",
            "long": b"landscape.bmp",
            "dots": b"My.Pic.bmp",
            "leading_dot": b".hidden.bmp",
            "path": b"pics/photo.bmp",
            "double": b"photo.bmp.bmp",
            "digit": b"pic2.bmp",
            "high": b"caf\xc3\xa9.bmp",
            "empty": b"",
        },
        "program_file": {
            "cat": program_file(b"PIC", b"Cat"),
            "empty_name": program_file(b"ABCDEFGH", b"", seed=1),
            "long_name": program_file(b"Z", b"~" * 32, seed=2),
            "cut": program_file(b"PIC", b"Cat")[:100],
            "empty": b"",
        },
        "display_name": {
            "plain": b"Mona Lisa\n",
            "wide": b"m" * 16 + b"\nok\n",
            "tab": b"a\tb\n\n",
            "long_line": b"i" * 40 + b"\nrest\n",
            "no_newline": b"Cat",
            "binary": bytes(range(256)) + b"\n",
            "crlf": b"Cat\r\nDog\r\n",
            "empty": b"",
        },
    }
    for target, files in seeds.items():
        os.makedirs(os.path.join(out, target), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(out, target, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
