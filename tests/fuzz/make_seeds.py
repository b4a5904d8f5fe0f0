#!/usr/bin/env python3
"""Writes a small seed corpus for each fuzz target into DIR/TARGET (picture,
names, display_name, program_file, prepare, bmp, pnm, exif, picture_checks,
heif_checks, svg_checks, handback). The HEIF seeds are the files among the
regressions.
Usage: make_seeds.py DIR"""
import os
import random
import struct
import sys
import zlib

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


# WebP files written by libwebp (lossless 12 x 8, lossy 12 x 8, and an
# animation of a 6 x 4 frame at (2, 2) and a 12 x 8 one, with an EXIF
# orientation of 6), as the preparer's seeds.
WEBP_LOSSLESS = bytes.fromhex(
    "524946467c000000574542505650384c700000002f0bc0010019850002a0a089e87fbc89"
    "88fe87c140da3671f2f9d779a6e137c836d22476fe7afb9760535b5b9b9f22010128a83b"
    "2a508012ac20010b7d632b49f64840400c02022d05995d7e1ccc36f913930f761e6e0e6e"
    "bf621079f81cfc7ea5c01aad701bd1f035326134722137f2")
WEBP_LOSSY = bytes.fromhex(
    "524946465a00000057454250565038204e000000f001009d012a0c00080002c04c25b002"
    "74010b50ce87f58000feef69f7a725e148a52d54744f52dc41c923e31b9e57fd7fea4e73"
    "0b6c51f91f9b7f7e31a6d4dfefcbafe067f8680fec5857e4dc00")
WEBP_ANIMATED = bytes.fromhex(
    "524946463201000057454250565038580a0000000a0000000b0000070000414e494d0600"
    "0000ffffffff0000414e4d4654000000010000010000050000030000640000025650384c"
    "3c0000002f05c00000998ce87f6c22a2ff01826c9b9a7dfe58a71008a4709e361380ccab"
    "cb0209e1f7ae810adac9114dd023833a6c09b8c48385cbc4d5cbe600414e4d4688000000"
    "0000000000000b0000070000640000025650384c700000002f0bc0010019850002a0a089"
    "e87fbc8988fe87c140da3671f2f9d779a6e137c836d22476fe7afb9760535b5b9b9f2201"
    "0128a83b2a508012ac20010b7d632b49f64840400c02022d05995d7e1ccc36f913930f76"
    "1e6e0e6ebf621079f81cfc7ea5c01aad701bd1f035326134722137f2455849461a000000"
    "4d4d002a00000008000101120003000000010006000000000000")


def with_png_chunk(file, kind, data):
    """A PNG with one more chunk right after its header."""
    chunk = struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return file[:33] + chunk + file[33:]


def with_jpeg_segment(file, marker, payload):
    """A JPEG with one more segment right after its start marker."""
    return file[:2] + bytes((0xFF, marker)) + struct.pack(">H", len(payload) + 2) + payload + file[2:]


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


def png(width, height, colour_type, samples, depth=8):
    """A PNG of one IDAT chunk, rows unfiltered."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + samples[y] for y in range(height))
    head = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def ramp_rows(width, height, channels):
    return [bytes((x * 255 // width + y * 7 + c * 40) & 0xFF
                  for x in range(width) for c in range(channels)) for y in range(height)]


def pnm(magic, width, height, most, samples):
    return b"%s\n%d %d\n%d\n" % (magic, width, height, most) + samples


def run_length_bitmap(width, height):
    """8 bits a pixel in runs: a run, a stored stretch and a move on each row."""
    runs = bytearray()
    for y in range(height):
        runs += bytes((3, y * 9 & 0xFF, 0, 3, 1, 2, 3, 0, 0, 2, 1, 0, 0, 0))
    runs += b"\0\1"
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(runs), 0, 0, 256, 0)
    offset = 14 + 40 + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(runs), 0, 0, offset) + info + palette + runs


# A 12 x 8 colour JPEG, written by stb_image_write at quality 40.
JPEG = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb008400140e0f120f0d14121012171514181e32211e1c"
    "1c1e3d2c2e243249404c4b47404645505a736250556d5645466488656d777b8182814e608d978c7d96737e81"
    "7c011517171e1a1e3b21213b7c5346537c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c"
    "7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7cffc00011080008000c03012200021101031101ffc401"
    "a20000010501010101010100000000000000000102030405060708090a0b1000020103030204030505040400"
    "00017d01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a1617"
    "18191a25262728292a3435363738393a434445464748494a535455565758595a636465666768696a73747576"
    "7778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6"
    "c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa0100030101010101010101"
    "010000000000000102030405060708090a0b1100020102040403040705040400010277000102031104052131"
    "061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f11718191a262728292a35"
    "363738393a434445464748494a535455565758595a636465666768696a737475767778797a82838485868788"
    "898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7"
    "d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9faffda000c03010002110311003f00ab6fa474f96b45348f"
    "97eed59b7ed5a29f76b1ab889dc8c0e2aa72ee7fffd9")


def tiff(big, orientation):
    """A TIFF structure as EXIF carries it, its first directory holding a
    width and the orientation."""
    order = ">" if big else "<"
    head = (b"MM\0*" if big else b"II*\0") + struct.pack(order + "I", 8)
    entries = struct.pack(order + "HHII", 0x0100, 4, 1, 640)
    entries += struct.pack(order + "HHIHH", 0x0112, 3, 1, orientation, 0)
    return head + struct.pack(order + "H", 2) + entries + struct.pack(order + "I", 0)


def gif(width, height):
    """A GIF of one image, its data a few codes (not decoded by the checks)."""
    return (b"GIF89a" + struct.pack("<HH", width, height) + b"\x80\0\0" + b"\0\0\0\xff\xff\xff"
            + b"\x21\xf9\x04\x01\0\0\0\0" + b"," + struct.pack("<HHHH", 0, 0, width, height)
            + b"\0\x02\x02\x8c\x05\0;")


def masked_bitmap(info_size, bits, masks, width=5, height=3):
    """A bitmap of 16 or 32 bits a pixel with masks: after a 40-byte header,
    or in a longer one."""
    stride = (width * bits + 31) // 32 * 4
    rows = bytes((i * 29) & 0xFF for i in range(stride * height))
    compression = 6 if len(masks) == 4 and info_size == 40 else 3
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, compression, len(rows),
                       0, 0, 0, 0)
    if info_size == 40:
        info += b"".join(struct.pack("<I", m) for m in masks)
    else:
        info = (info + b"".join(struct.pack("<I", m) for m in masks)).ljust(info_size, b"\0")
    offset = 14 + len(info)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + rows


def core_bitmap(bits, width=7, height=4):
    """The 12-byte header of OS/2 1.x, with a colour table of 3-byte entries."""
    colours = 1 << bits if bits <= 8 else 0
    table = b"".join(bytes((i * 7 & 0xFF, i * 13 & 0xFF, i * 31 & 0xFF)) for i in range(colours))
    stride = (width * bits + 31) // 32 * 4
    rows = bytes((i * 57) & 0xFF for i in range(stride * height))
    info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    offset = 14 + len(info) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + table + rows


def box(kind, payload, full=None):
    if full is not None:
        payload = bytes([full, 0, 0, 0]) + payload
    return struct.pack(">I", 8 + len(payload)) + kind + payload


# The boxes a HEIF file's metadata holds, without coded data: the primary
# item, a grid of two tiles (item 2 placed twice), their declared sizes, the
# associations between them, and the grid's canvas in 'idat'.
def heif_boxes(width, height):
    ispe = box(b"ispe", struct.pack(">II", width, height), full=0)
    tile = box(b"ispe", struct.pack(">II", width // 2, height), full=0)
    ipco = box(b"ipco", ispe + box(b"irot", b"\x01") + tile)
    ipma = box(b"ipma", struct.pack(">IHB", 2, 1, 2) + bytes([0x81, 0x02]) +
               struct.pack(">HB", 2, 1) + bytes([0x03]), full=0)
    infe = box(b"infe", struct.pack(">HH", 1, 0) + b"grid", full=2) + \
        box(b"infe", struct.pack(">HH", 2, 0) + b"hvc1", full=2)
    iref = box(b"iref", box(b"dimg", struct.pack(">HHHH", 1, 2, 2, 2)), full=0)
    grid = bytes([0, 0, 0, 1]) + struct.pack(">HH", width, height)
    iloc = box(b"iloc", struct.pack(">HHHHHHII", 0x4400, 1, 1, 1, 0, 1, 0, len(grid)), full=1)
    meta = box(b"meta", box(b"pitm", struct.pack(">H", 1), full=0) +
               box(b"iinf", struct.pack(">H", 2) + infe, full=0) + iref + iloc +
               box(b"idat", grid) + box(b"iprp", ipco + ipma), full=0)
    return box(b"ftyp", b"heic\0\0\0\0mif1heic") + meta


SVG_SHAPES = (b'<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="96" '
              b'height="64" viewBox="0 0 96 64"><filter id="f"><feGaussianBlur '
              b'stdDeviation="2"/></filter><rect width="96" height="64" fill="#fff"/>'
              b'<circle cx="48" cy="32" r="20" filter="url(#f)"/><path d="M0 0L96 64"'
              b' stroke="#000"/><text x="4" y="60">Logo</text></svg>')
SVG_USES = (b'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">'
            b'<defs><g id="a"><rect width="4" height="4"/></g><g id="b"><use xlink:href="#a"/>'
            b'<use href="#a" x="5"/></g></defs><use xlink:href="#b"/><use xlink:href="#b" y="5"/>'
            b'</svg>')
SVG_ENTITIES = (b'<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY ns "http://www.w3.org/2000/svg">'
                b'<!-- a note -->]><svg xmlns="&ns;"><![CDATA[x]]><rect width="1" height="1"/>'
                b'</svg>')


def handback(width, height):
    """A sound hand-back of a small upright picture of width x height (at
    most 96 a side, so that its grid is its pixels): the header, every cell
    half light, the tint map."""
    tint_columns, tint_rows = (width + 3) // 4, (height + 3) // 4
    header = struct.pack("<I13i", 0x5A524431, 0, 0, width, height, 1, 1, width, height, 0,
                         tint_columns, tint_rows, 2, 2)
    cells = struct.pack("<ff", 0.5, 1.0) * (width * height)
    return header + cells + struct.pack("<fff", 0.0, 0.1, 1.0) * (tint_columns * tint_rows)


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
        "prepare": {
            "png_rgb": png(20, 12, 2, ramp_rows(20, 12, 3)),
            "png_rgba": png(9, 15, 6, ramp_rows(9, 15, 4)),
            "png_grey16": png(7, 5, 0, ramp_rows(7, 5, 2), depth=16),
            "jpeg": JPEG,
            "bmp": bitmap(40, seed=4),
            "bmp_run_lengths": run_length_bitmap(30, 6),
            "ppm": pnm(b"P6", 16, 9, 255, b"".join(ramp_rows(16, 9, 3))),
            "pgm16": pnm(b"P5", 8, 8, 65535, b"".join(ramp_rows(8, 8, 2))),
            "cut_png": png(20, 12, 2, ramp_rows(20, 12, 3))[:60],
            "png_exif": with_png_chunk(png(9, 15, 6, ramp_rows(9, 15, 4)), b"eXIf", tiff(True, 6)),
            "jpeg_exif": with_jpeg_segment(JPEG, 0xE1, b"Exif\0\0" + tiff(False, 8)),
            "gif": gif(4, 4),
            "webp_lossless": WEBP_LOSSLESS,
            "webp_lossy": WEBP_LOSSY,
            "webp_animated": WEBP_ANIMATED,
            "empty": b"",
        },
        "bmp": {
            "header40": bitmap(40, width=9, height=5),
            "header124_top_down": bitmap(124, width=9, height=-5, seed=1),
            "header64": bitmap(64, width=9, height=5, seed=2),
            "eight_bit": bitmap(40, bits=8, width=9, height=5),
            "core_4": core_bitmap(4),
            "core_1": core_bitmap(1),
            "masks_565": masked_bitmap(40, 16, [0xF800, 0x07E0, 0x001F]),
            "masks_alpha": masked_bitmap(40, 32, [0xFF0000, 0xFF00, 0xFF, 0xFF000000]),
            "masks_108": masked_bitmap(108, 32, [0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000]),
            "run_lengths": run_length_bitmap(30, 6),
        },
        "pnm": {
            "ppm": pnm(b"P6", 16, 9, 255, b"".join(ramp_rows(16, 9, 3))),
            "pgm16": pnm(b"P5", 8, 8, 65535, b"".join(ramp_rows(8, 8, 2))),
            "pgm_comment": b"P5\n# a comment\n4 2\n7\n" + bytes(range(8)),
            "pbm": b"P4\n11 3\n" + bytes(range(6)),
            "plain_ppm": b"P3\n# text\n2 2\n1000\n0 500 1000 1 2 3\n4 5 6 999 998 997\n",
            "plain_pbm": b"P1 5 2\n10101\n0 1 0 1 0\n",
        },
        "exif": {
            "little": tiff(False, 6),
            "big": tiff(True, 8),
            "app1": b"Exif\0\0" + tiff(True, 3),
        },
        "picture_checks": {
            "png_rgb": png(20, 12, 2, ramp_rows(20, 12, 3)),
            "png_grey16": png(7, 5, 0, ramp_rows(7, 5, 2), depth=16),
            "jpeg": JPEG,
            "gif": gif(4, 4),
        },
        "heif_checks": {
            "boxes": heif_boxes(64, 48),
        },
        "handback": {
            "small": handback(8, 6),
            "wide": handback(96, 20),
        },
        "svg_checks": {
            "shapes": SVG_SHAPES,
            "uses": SVG_USES,
            "entities": SVG_ENTITIES,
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
