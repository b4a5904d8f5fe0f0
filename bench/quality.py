#!/usr/bin/env python3
"""The quality of a prepared picture: how well its 96 x 64 shades show the
source as the eye sees it from a little way off.

    quality.py REFERENCE.pgm RESULT.bmp [--gamma=srgb|G]
    quality.py --screen SOURCE.pgm RESULT.bmp... [--gamma=srgb|G]

REFERENCE is the source reduced to 96 x 64 in grey (a binary PGM of sRGB
values, any depth); RESULT is a 96 x 64, 24-bit bitmap whose green values
are its shades. The shades are ranked and each is given the light the
calculator shows it with: with srgb (the default) even steps of sRGB
values from black to white, with a number G the light (i / 6)^G of white
for shade i from black. Both pictures are blurred in linear light, as the
eye averages light, with a Gaussian of sigma 1 pixel (edges clamped).
Prints three figures: the error, 1 minus the correlation of the two blurred
pictures, which no change of brightness or contrast moves; the tone error,
the mean absolute difference of the two blurred pictures in sRGB values (0
to 255), which such changes do move; and the specks, the pixels of the
result two or more shades from each of their neighbours, lone dots that the
eye picks out. Lower is better for all three.

With --screen, the screen measure instead, which chooses no filter to reduce
the source by: SOURCE is the source reduced by area to four times the
screen (384 x 256, a binary PGM of sRGB values), and each RESULT is drawn as
the screen shows it, each pixel a square of 4 x 4 sub-pixels of its light.
Both are blurred in linear light by a Gaussian of sigma one screen pixel
(4 sub-pixels, edges clamped), encoded to sRGB values and compared by their
correlation inside a border of one screen pixel, at the best of the shifts
of the result by up to half a screen pixel each way in steps of a quarter
(one sub-pixel), so that no method gains or loses by where its pixels fall
on the source's. Prints, for each RESULT, one line: 1 minus that best
correlation. Lower is better. Pure Python, no libraries."""
import itertools
import math
import operator
import struct
import sys

WIDTH, HEIGHT = 96, 64
SIGMA = 1.0
# The screen measure's sub-pixels across a screen pixel, each way; the eye's
# blur, the border left out and the farthest shift, in sub-pixels.
SUB = 4
SCREEN_SIGMA = SUB
BORDER = SUB
SHIFT = SUB // 2


def read_pgm(path, width=WIDTH, height=HEIGHT):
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
    if (w, h) != (width, height):
        sys.exit(f"{path}: {w} x {h}, not {width} x {height}")
    if most < 256:
        values = list(data[at:at + w * h])
    else:
        values = list(struct.unpack(f">{w * h}H", data[at:at + 2 * w * h]))
    return [v * 255.0 / most for v in values]


def to_light(v):
    v /= 255.0
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def to_srgb(light):
    light = min(max(light, 0.0), 1.0)
    v = light * 12.92 if light <= 0.0031308 else 1.055 * light ** (1 / 2.4) - 0.055
    return 255.0 * v


def read_greens(path):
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
    return greens


def specks(greens):
    rank = {g: i for i, g in enumerate(sorted(set(greens)))}
    shades = [rank[g] for g in greens]

    def lone(x, y):
        s = shades[y * WIDTH + x]
        return all(abs(shades[ny * WIDTH + nx] - s) >= 2
                   for ny in range(max(y - 1, 0), min(y + 2, HEIGHT))
                   for nx in range(max(x - 1, 0), min(x + 2, WIDTH)) if (nx, ny) != (x, y))
    return sum(lone(x, y) for y in range(HEIGHT) for x in range(WIDTH))


def read_bitmap(greens, gamma):
    shades = sorted(set(greens))
    steps = max(len(shades) - 1, 1)
    if gamma is None:
        shown = {g: to_light(255.0 * i / steps) for i, g in enumerate(shades)}
    else:
        shown = {g: (i / steps) ** gamma for i, g in enumerate(shades)}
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


def phase_weights(scale, sigma):
    """The Gaussian blur of a line of samples that each span scale
    sub-pixels, as weights on the samples: for each sub-pixel p of a sample
    q, the first sample's offset from q and the weights of the samples from
    there, summing the sub-pixel kernel's weights that fall on each."""
    radius = int(math.ceil(3 * sigma))
    kernel = [math.exp(-(d * d) / (2 * sigma * sigma)) for d in range(-radius, radius + 1)]
    total = sum(kernel)
    phases = []
    for p in range(scale):
        first = (p - radius) // scale
        weights = [0.0] * ((p + radius) // scale - first + 1)
        for d, k in zip(range(-radius, radius + 1), kernel):
            weights[(p + d) // scale - first] += k / total
        phases.append((first, weights))
    return phases


def blur_lines(lines, phases):
    """Each line blurred and enlarged by the phases' scale, edges clamped."""
    reach = max(max(-first, first + len(w) - 1) for first, w in phases)
    spans = [(reach + first, reach + first + len(w), w) for first, w in phases]
    out = []
    for line in lines:
        padded = [line[0]] * reach + list(line) + [line[-1]] * reach
        out.append([sum(map(operator.mul, w, padded[q + start:q + end]))
                    for q in range(len(line)) for start, end, w in spans])
    return out


def seen(rows, scale):
    """The picture's rows of light, each pixel a square of scale x scale
    sub-pixels, as the eye blurs them: in sRGB values, row by row."""
    phases = phase_weights(scale, SCREEN_SIGMA)
    columns = blur_lines(list(zip(*blur_lines(rows, phases))), phases)
    return [list(map(to_srgb, row)) for row in zip(*columns)]


def screen_error(source, result):
    """1 minus the correlation of the two, at the best of the shifts of the
    result, inside the border."""
    height, width = len(source), len(source[0])
    rows = range(BORDER, height - BORDER)
    left, right = BORDER, width - BORDER
    a = [source[y][left:right] for y in rows]
    n = len(rows) * (right - left)
    sa = sum(map(sum, a))
    saa = sum(sum(map(operator.mul, r, r)) for r in a) - sa * sa / n
    # Each result row's running sums of its values and of their squares,
    # which give any window's sums by a difference.
    runs = [[0.0, *itertools.accumulate(row)] for row in result]
    square_runs = [[0.0, *itertools.accumulate(map(operator.mul, row, row))] for row in result]
    best = -1.0
    for dy in range(-SHIFT, SHIFT + 1):
        for dx in range(-SHIFT, SHIFT + 1):
            x0, x1 = left + dx, right + dx
            sb = sum(runs[y + dy][x1] - runs[y + dy][x0] for y in rows)
            sbb = sum(square_runs[y + dy][x1] - square_runs[y + dy][x0] for y in rows) - sb * sb / n
            sab = sum(sum(map(operator.mul, r, result[y + dy][x0:x1])) for y, r in zip(rows, a))
            if saa > 0 and sbb > 0:
                best = max(best, (sab - sa * sb / n) / math.sqrt(saa * sbb))
    return 1 - max(best, 0.0)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--gamma=")]
    gammas = [a[len("--gamma="):] for a in sys.argv[1:] if a.startswith("--gamma=")]
    screen = args[:1] == ["--screen"]
    if screen:
        args = args[1:]
    if (len(args) < 2 if screen else len(args) != 2) or len(gammas) > 1:
        sys.exit(__doc__)
    gamma = None if not gammas or gammas[0] == "srgb" else float(gammas[0])
    if screen:
        width, height = SUB * WIDTH, SUB * HEIGHT
        light = [to_light(v) for v in read_pgm(args[0], width, height)]
        source = seen([light[y * width:(y + 1) * width] for y in range(height)], 1)
        for path in args[1:]:
            light = read_bitmap(read_greens(path), gamma)
            result = seen([light[y * WIDTH:(y + 1) * WIDTH] for y in range(HEIGHT)], SUB)
            print(f"{screen_error(source, result):.5f}")
        return
    reference = blur([to_light(v) for v in read_pgm(args[0])])
    greens = read_greens(args[1])
    result = blur(read_bitmap(greens, gamma))
    tone = sum(abs(to_srgb(a) - to_srgb(b)) for a, b in zip(reference, result)) / len(result)
    print(f"{1 - correlation(reference, result):.5f} {tone:.1f} {specks(greens)}")


if __name__ == "__main__":
    main()
