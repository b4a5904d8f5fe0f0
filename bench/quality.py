#!/usr/bin/env python3
"""The quality of a prepared picture: how well its 96 x 64 shades show the
source as the eye sees it from a little way off.

    quality.py REFERENCE.pgm RESULT.bmp

REFERENCE is the source reduced to 96 x 64 in grey (a binary PGM, any
depth); RESULT is a 96 x 64, 24-bit bitmap whose green values are its
shades. The shades are ranked and shown in even steps from black to white,
as the calculator shows them. Both pictures are blurred with a Gaussian of
sigma 1 pixel (edges clamped); the error printed is 1 minus the
correlation of the two. Pure Python, no libraries."""
import math
import struct
import sys

WIDTH, HEIGHT = 96, 64
SIGMA = 1.0


def read_pgm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            while data[at:at + 1] not in (b"\n", b""):
                at += 1
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    if fields[0] != b"P5":
        sys.exit(f"{path}: not a binary PGM")
    w, h, most = int(fields[1]), int(fields[2]), int(fields[3])
    if (w, h) != (WIDTH, HEIGHT):
        sys.exit(f"{path}: {w} x {h}, not 96 x 64")
    if most < 256:
        values = list(data[at:at + w * h])
    else:
        values = list(struct.unpack(f">{w * h}H", data[at:at + 2 * w * h]))
    return [v * 255.0 / most for v in values]


def read_bitmap(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    w, h = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    if (w, abs(h), bits) != (WIDTH, HEIGHT, 24):
        sys.exit(f"{path}: not a 96 x 64, 24-bit bitmap")
    greens = []
    for y in range(HEIGHT):
        row = (HEIGHT - 1 - y) if h > 0 else y
        base = offset + row * WIDTH * 3
        greens += [data[base + 3 * x + 1] for x in range(WIDTH)]
    shades = sorted(set(greens))
    steps = max(len(shades) - 1, 1)
    shown = {g: 255.0 * i / steps for i, g in enumerate(shades)}
    return [shown[g] for g in greens]


def blur(values):
    radius = int(math.ceil(3 * SIGMA))
    kernel = [math.exp(-(d * d) / (2 * SIGMA * SIGMA)) for d in range(-radius, radius + 1)]
    total = sum(kernel)
    kernel = [k / total for k in kernel]

    def at(v, x, y):
        return v[min(max(y, 0), HEIGHT - 1) * WIDTH + min(max(x, 0), WIDTH - 1)]

    rows = [sum(k * at(values, x + d - radius, y) for d, k in enumerate(kernel))
            for y in range(HEIGHT) for x in range(WIDTH)]
    return [sum(k * at(rows, x, y + d - radius) for d, k in enumerate(kernel))
            for y in range(HEIGHT) for x in range(WIDTH)]


def correlation(a, b):
    n = len(a)
    ma, mb = sum(a) / n, sum(b) / n
    sab = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    saa = sum((x - ma) ** 2 for x in a)
    sbb = sum((y - mb) ** 2 for y in b)
    if saa == 0 or sbb == 0:
        return 0.0
    return sab / math.sqrt(saa * sbb)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    reference = blur(read_pgm(sys.argv[1]))
    result = blur(read_bitmap(sys.argv[2]))
    print(f"{1 - correlation(reference, result):.5f}")


if __name__ == "__main__":
    main()
