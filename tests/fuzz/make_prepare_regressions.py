#!/usr/bin/env python3
"""Writes the hand-made hostile pictures that the preparer's fuzz replay
reads, into tests/fuzz/regressions/prepare/ (or the folder given):
  python3 tests/fuzz/make_prepare_regressions.py [FOLDER]
Each is the smallest file of its kind that once made a decoder misbehave:
write out of bounds, run for seconds, take a gigabyte, or give pixels from
memory it never wrote. The two large ones (a PNG whose data inflates to
gigabytes, a big progressive JPEG) are made by the memory test itself."""
import os
import struct
import sys
import zlib


# ---------------------------------------------------------------- JPEG

class Bits:
    """Entropy-coded data: bits most significant first, 0xFF stuffed."""

    def __init__(self):
        self.bits = []

    def put(self, value, length):
        self.bits += [(value >> i) & 1 for i in reversed(range(length))]

    def data(self):
        bits = self.bits + [1] * (-len(self.bits) % 8)
        out = bytearray()
        for i in range(0, len(bits), 8):
            byte = int(''.join(map(str, bits[i:i + 8])), 2)
            out.append(byte)
            if byte == 0xFF:
                out.append(0)
        return bytes(out)


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack('>H', len(payload) + 2) + payload


def dqt():
    return segment(0xDB, bytes([0]) + bytes([1] * 64))


def dht(table_class, table, lengths):
    """lengths: {code length: [symbols]}"""
    counts = bytes(len(lengths.get(n, [])) for n in range(1, 17))
    symbols = bytes(s for n in range(1, 17) for s in lengths.get(n, []))
    return segment(0xC4, bytes([table_class << 4 | table]) + counts + symbols)


def sof(marker, width, height, precision=8):
    return segment(marker, struct.pack('>BHHB', precision, height, width, 1) + bytes([1, 0x11, 0]))


def sos(start, end, high, low):
    return segment(0xDA, bytes([1, 1, 0x00, start, end, high << 4 | low]))


SOI = b'\xff\xd8'
EOI = b'\xff\xd9'


def jpeg_empty_scans(height):
    """A progressive frame 16384 wide and 100 scans with no data at all."""
    out = SOI + dqt() + sof(0xC2, 16384, height) + dht(0, 0, {1: [0]})
    for _ in range(100):
        out += sos(0, 0, 0, 0)
    return out + EOI


def jpeg_no_image_data():
    """A 16384 x 16384 baseline frame whose one scan holds no data."""
    return (SOI + dqt() + sof(0xC0, 16384, 16384) + dht(0, 0, {1: [0]}) +
            dht(1, 0, {1: [0]}) + sos(0, 63, 0, 0) + EOI)


def eob_runs(bits, blocks):
    """End-of-band runs over `blocks` blocks: symbol n << 4, n extra bits.
    The table codes 0x00 as 00, 0xE0 as 01, 0x10 as 10."""
    while blocks > 0:
        if blocks >= 32767 + 2 or blocks == 32767:
            bits.put(0b01, 2)
            bits.put(0x3FFF, 14)
            blocks -= 32767
        elif blocks >= 2:
            run = min(blocks, 3)
            bits.put(0b10, 2)
            bits.put(run - 2, 1)
            blocks -= run
        else:
            bits.put(0b00, 2)
            blocks -= 1


def jpeg_tiny_scans(scans):
    """A valid progressive 2048 x 2048 grey picture of `scans` scans: its
    DC, then each AC coefficient's first scan and then its refinement, each
    scan a few bytes of end-of-band runs."""
    blocks = 256 * 256
    out = SOI + dqt() + sof(0xC2, 2048, 2048) + dht(0, 0, {1: [0]})
    out += dht(1, 0, {2: [0x00, 0xE0, 0x10]})
    bits = Bits()
    bits.put(0, blocks)  # every DC difference 0, code '0'
    out += sos(0, 0, 0, 0) + bits.data()
    bands = [(k, 0, 1) for k in range(1, 64)] + [(k, 1, 0) for k in range(1, 64)]
    for k, high, low in bands[:scans - 1]:
        bits = Bits()
        eob_runs(bits, blocks)
        out += sos(k, k, high, low) + bits.data()
    return out + EOI


def jpeg_dc_overflow():
    """A 512 x 8 baseline grey picture whose every block adds the largest
    DC difference, so that the predictor runs past 16 bits."""
    bits = Bits()
    for _ in range(64):
        bits.put(0, 1)          # DC category 11
        bits.put(0x7FF, 11)     # +2047
        bits.put(0, 1)          # end of block
    return (SOI + dqt() + sof(0xC0, 512, 8) + dht(0, 0, {1: [11]}) + dht(1, 0, {1: [0]}) +
            sos(0, 63, 0, 0) + bits.data() + EOI)


def jpeg_dc_category_37():
    """A DC table whose one symbol is category 37: a shift by 37 bits."""
    bits = Bits()
    bits.put(0, 1)
    bits.put(0, 37)
    return (SOI + dqt() + sof(0xC0, 8, 8) + dht(0, 0, {1: [37]}) + dht(1, 0, {1: [0]}) +
            sos(0, 63, 0, 0) + bits.data() + EOI)


def jpeg_fill_bytes_then_big_table():
    """Fill bytes before the start marker, then a Huffman table of 300
    codes; and the same table after fill bytes within a file that starts
    right."""
    table = bytes([0x00]) + bytes([0] * 8 + [255, 45] + [0] * 6) + bytes(300)
    big = b'\xff\xc4' + struct.pack('>H', len(table) + 2) + table
    return b'\xff\xff' + SOI + big + sof(0xC0, 8, 8) + EOI, SOI + b'\xff\xff' + big + EOI


def jpeg_kinds_not_read():
    """A lossless frame, and a 12-bit one."""
    lossless = SOI + dqt() + sof(0xC3, 8, 8) + EOI
    twelve = SOI + dqt() + sof(0xC1, 8, 8, precision=12) + dht(0, 0, {1: [0]}) + \
        dht(1, 0, {1: [0]}) + sos(0, 63, 0, 0) + b'\x00' + EOI
    return lossless, twelve


def jpeg_separate_scans(width, height, data):
    """An arithmetic-coded 4:2:0 frame whose components each come in a scan
    of their own, `data` bytes a scan: its coefficients are held whole."""
    frame = struct.pack('>BHHB', 8, height, width, 3) + bytes([1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0])
    out = SOI + dqt() + segment(0xC9, frame)
    for component in (1, 2, 3):
        out += segment(0xDA, bytes([1, component, 0, 0, 63, 0])) + bytes(data)
    return out + EOI


# ---------------------------------------------------------------- PNG

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


PNG = b'\x89PNG\r\n\x1a\n'


def png(width, height, depth, colour, rows, extra=()):
    ihdr = struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, 0)
    out = PNG + chunk(b'IHDR', ihdr)
    for kind, data in extra:
        out += chunk(kind, data)
    return out + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')


def png_short_palette():
    """A palette of two colours, and indices up to 63."""
    rows = b''.join(b'\0' + bytes((x + 8 * y) % 64 for x in range(8)) for y in range(8))
    return png(8, 8, 8, 3, rows, [(b'PLTE', bytes([0, 0, 0, 255, 255, 255]))])


def png_empty_first_data_chunk():
    """Image data whose first chunk is empty."""
    rows = b''.join(b'\0' + bytes(range(y * 24, y * 24 + 24)) for y in range(8))
    ihdr = struct.pack('>IIBBBBB', 8, 8, 8, 2, 0, 0, 0)
    return (PNG + chunk(b'IHDR', ihdr) + chunk(b'IDAT', b'') +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


# ---------------------------------------------------------------- GIF

def gif_index_past_colour_map():
    """A colour map of two colours, and LZW data of indices 0 to 3."""
    width, height = 8, 8
    pixels = [(x + y) % 4 for y in range(height) for x in range(width)]
    # Literal codes only, with a clear code before every two, so that
    # every code stays 3 bits wide.
    codes = []
    for i in range(0, len(pixels), 2):
        codes += [4] + pixels[i:i + 2]
    codes.append(5)
    value = 0
    for i, code in enumerate(codes):
        value |= code << (3 * i)
    data = value.to_bytes((3 * len(codes) + 7) // 8, 'little')
    blocks = b''.join(bytes([len(data[i:i + 255])]) + data[i:i + 255]
                      for i in range(0, len(data), 255)) + b'\0'
    screen = struct.pack('<HHBBB', width, height, 0x80, 0, 0)  # map of 2
    image = b',' + struct.pack('<HHHHB', 0, 0, width, height, 0)
    return b'GIF89a' + screen + bytes([0, 0, 0, 255, 255, 255]) + image + b'\x02' + blocks + b';'


# ---------------------------------------------------------------- WebP

def webp_lossless_whole_size():
    """A lossless WebP whose header says 16383 x 16383: decoded whole, that
    is a gigabyte."""
    side = 16383 - 1
    header = bytes([0x2F]) + (side | side << 14).to_bytes(4, 'little') + bytes(15)
    body = b'VP8L' + struct.pack('<I', len(header)) + header
    return b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WEBP' + body


def webp_single_symbols():
    """A lossless WebP of 16383 x 8191 whose five prefix codes have one
    symbol each: 28 bytes that decode to half a gigabyte."""
    bits = 16382 | 8190 << 14
    for code in range(5):
        bits |= 1 << (35 + 4 * code)  # a simple code of one 1-bit symbol, 0
    stream = bytes([0x2F]) + bits.to_bytes(7, 'little')
    body = b'VP8L' + struct.pack('<I', len(stream)) + stream
    return b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WEBP' + body


def gif_without_colour_table():
    """A GIF of one pixel with no colour table at all."""
    screen = struct.pack('<HHBBB', 1, 1, 0, 0, 0)
    image = b',' + struct.pack('<HHHHB', 0, 0, 1, 1, 0)
    return b'GIF89a' + screen + image + b'\x02\x02\x44\x01\x00;'


# ---------------------------------------------------------------- BMP

def bmp_cut_in_its_header():
    """A Windows bitmap header cut off before the bit count."""
    return b'BM' + struct.pack('<IHHI', 27, 0, 0, 54) + struct.pack('<Iii', 40, 8, 8) + b'\x01'


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), 'regressions', 'prepare')
    os.makedirs(folder, exist_ok=True)
    fill_first, fill_inside = jpeg_fill_bytes_then_big_table()
    lossless, twelve = jpeg_kinds_not_read()
    files = {
        'jpeg-fill-bytes-before-start-then-table-of-300-codes': fill_first,
        'jpeg-fill-bytes-then-table-of-300-codes': fill_inside,
        'jpeg-100-empty-scans-16384': jpeg_empty_scans(16384),
        'jpeg-100-empty-scans-16384x8192': jpeg_empty_scans(8192),
        'jpeg-no-image-data-16384': jpeg_no_image_data(),
        'jpeg-127-tiny-scans': jpeg_tiny_scans(127),
        'jpeg-100-tiny-scans': jpeg_tiny_scans(100),
        'jpeg-dc-predictor-overflow': jpeg_dc_overflow(),
        'jpeg-dc-category-37': jpeg_dc_category_37(),
        'jpeg-lossless': lossless,
        'jpeg-12-bit': twelve,
        'png-palette-shorter-than-indices': png_short_palette(),
        'png-empty-first-data-chunk': png_empty_first_data_chunk(),
        'gif-index-past-colour-map': gif_index_past_colour_map(),
        'webp-lossless-16383-square': webp_lossless_whole_size(),
        'webp-single-symbols-16383x8191': webp_single_symbols(),
        'jpeg-separate-scans-arithmetic': jpeg_separate_scans(16384, 10000, 1),
        'jpeg-arithmetic-scans-without-data': jpeg_separate_scans(64, 64, 0),
        'gif-without-colour-table': gif_without_colour_table(),
        'bmp-cut-before-bit-count': bmp_cut_in_its_header(),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
