#!/usr/bin/env python3
"""zorvanel-prepare against the tools a practised user would run instead.

The photos are a real one that Debian ships (Grace Hopper's portrait, from
python-matplotlib-data), enlarged to each size with a little grain so that
no encoder finds it flat, and stored as baseline JPEG, progressive JPEG and
PNG. On each, zorvanel-prepare runs in pairs, in turn, against:

- ImageMagick told the size it needs (-define jpeg:size=192x128), dithering
  onto the seven greys;
- a Pillow script that asks the JPEG decoder for a reduced draft;
- libjpeg-turbo alone, djpeg -scale 1/8 (baseline JPEG only): the floor of
  any tool that decodes a JPEG at all.

HEIC, AVIF and TIFF (LZW) are measured at 12 MP alone, against ImageMagick
reading the same file. Printed for each photo: the median ratio of our wall time over the peer's,
with its range, and our peak memory. With --check, only the peak memory is
measured (one run a photo) and held to the bounds: at most 16 MiB for
baseline JPEG and PNG of any size, at most 64 MiB plus the coefficients a
progressive JPEG must hold (3 bytes a pixel for 4:2:0 colour), at most
64 MiB plus the file and 10 bytes a pixel for HEIC and AVIF, and 16 MiB plus
the file for TIFF; a JPEG's file, which is held whole, besides. Times are
never checked.

    bench/speed.py [BUILD_DIR] [--check] [--runs N] [--sizes 1,12,48] [--baseline=BUILD_DIR]

With --baseline, another build's zorvanel-prepare is one more peer, on
every photo: the ratio of this build's time over that one's.

Exits 77 where ImageMagick, Pillow, djpeg or the sample photo is missing.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pairs import compare, run_once  # noqa: E402

PHOTO = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, which has Pillow
MIB = 1024
BASELINE_BOUND_KB = 16 * MIB
PROGRESSIVE_BOUND_KB = 64 * MIB
PROGRESSIVE_BYTES_A_PIXEL = 3  # coefficients: 2 bytes each, 1.5 samples a pixel at 4:2:0

GREYS = ["gray(0)", "rgb(43,43,43)", "rgb(85,85,85)", "rgb(128,128,128)",
         "rgb(170,170,170)", "rgb(213,213,213)", "rgb(255,255,255)"]

PILLOW_SCRIPT = """
import sys
from PIL import Image, ImageOps
image = Image.open(sys.argv[1])
image.draft("L", (192, 128))
image = ImageOps.fit(image.convert("L"), (96, 64), Image.Resampling.BOX)
palette = Image.new("P", (1, 1))
palette.putpalette(sum(([v, v, v] for v in (0, 43, 85, 128, 170, 213, 255)), []) + [0] * 747)
image.convert("RGB").quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG) \\
    .convert("RGB").save(sys.argv[2], "BMP")
"""

FORMATS = [("baseline JPEG", "jpg", ["-interlace", "none", "-quality", "90"]),
           ("progressive JPEG", "jpg", ["-interlace", "JPEG", "-quality", "90"]),
           ("PNG", "png", [])]
# Formats measured at 12 MP alone (encoding HEIC and AVIF takes ImageMagick
# seconds a megapixel). libheif decodes a picture whole, at most
# HEIF_BYTES_A_PIXEL (kHeifBytesPerPixel); a TIFF is held whole as a file
# and read in bands.
TWELVE_MP_FORMATS = [("HEIC", "heic", ["-quality", "90"]),
                     ("AVIF", "avif", ["-quality", "90"]),
                     ("TIFF", "tif", ["-compress", "LZW"])]
HEIF_BYTES_A_PIXEL = 10


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(77)


def sanitized(build):
    cache = os.path.join(build, "CMakeCache.txt")
    if not os.path.exists(cache):
        return False
    with open(cache) as f:
        return any(line.startswith("ZORVANEL_SANITIZE:BOOL=ON") for line in f)


def make_photo(work, megapixels, name, extension, options):
    width = round(math.sqrt(megapixels * 1e6 * 4 / 3))
    height = round(width * 3 / 4)
    path = os.path.join(work, f"photo-{megapixels}mp-{name.split()[0]}.{extension}")
    subprocess.run(["convert", PHOTO, "-resize", f"{width}x{height}!", "-attenuate", "0.4",
                    "+noise", "Gaussian", *options, path], check=True)
    return path, width, height


def main(argv):
    build, check, runs, sizes, baseline = "build", False, 7, [1, 3, 12, 24, 48], None
    while argv:
        a = argv.pop(0)
        if a.startswith("--baseline="):
            baseline = os.path.join(os.path.abspath(a.split("=", 1)[1]), "zorvanel-prepare")
        elif a == "--check":
            check = True
        elif a == "--runs":
            runs = int(argv.pop(0))
        elif a == "--sizes":
            sizes = [int(s) for s in argv.pop(0).split(",")]
        else:
            build = a
    prepare = os.path.join(os.path.abspath(build), "zorvanel-prepare")
    if not os.access(prepare, os.X_OK):
        sys.exit(f"no zorvanel-prepare in {build}: build it first")
    if not os.path.exists(PHOTO):
        skip(f"{PHOTO} is missing (Debian: python-matplotlib-data)")
    if b"ImageMagick" not in subprocess.run(["convert", "-version"], capture_output=True).stdout:
        skip("ImageMagick's convert is not installed (Debian: imagemagick)")
    if not check:
        if subprocess.run([SYSTEM_PYTHON, "-c", "import PIL"], capture_output=True).returncode:
            skip("Pillow is not installed (Debian: python3-pil)")
        if not shutil.which("djpeg"):
            skip("djpeg is not installed (Debian: libjpeg-turbo-progs)")

    failed = False
    with tempfile.TemporaryDirectory() as work:
        greys = os.path.join(work, "greys.png")
        subprocess.run(["convert", *[f"xc:{g}" for g in GREYS], "+append", greys], check=True)
        script = os.path.join(work, "pillow_prepare.py")
        with open(script, "w") as f:
            f.write(PILLOW_SCRIPT)
        out = os.path.join(work, "out.bmp")
        ours = [prepare, "PHOTO", out]
        peers = [
            ("ImageMagick -define jpeg:size",
             ["convert", "-define", "jpeg:size=192x128", "PHOTO", "-resize", "96x64^",
              "-gravity", "center", "-extent", "96x64", "-colorspace", "Gray",
              "-dither", "FloydSteinberg", "-remap", greys, "-type", "TrueColor", "BMP3:" + out]),
            ("Pillow with draft", [SYSTEM_PYTHON, script, "PHOTO", out]),
            ("djpeg -scale 1/8", ["djpeg", "-scale", "1/8", "-grayscale", "-bmp", "-outfile", out,
                                  "PHOTO"]),
        ]
        if baseline:
            peers.append(("the baseline build", [baseline, "PHOTO", out]))
        if check:
            print(f"{'photo':<32} {'peak':>9} {'bound':>9}")
        else:
            print(f"{'photo':<32} {'peer':<30} {'ratio':>6} {'range':>13} {'ours':>9} "
                  f"{'peer':>9} {'our peak':>9}")
        plan = [(m, f) for m in sizes for f in FORMATS]
        # Under the sanitizers, libheif's and libtiff's freed buffers stay
        # held in quarantine and would count in the peaks.
        if 12 in sizes and not (check and sanitized(build)):
            plan += [(12, f) for f in TWELVE_MP_FORMATS]
        for megapixels, (name, extension, options) in plan:
            if True:
                path, width, height = make_photo(work, megapixels, name, extension, options)
                label = f"{megapixels} MP {name}"
                with_photo = lambda command: [path if c == "PHOTO" else c for c in command]
                if check:
                    _, peak = run_once(with_photo(ours))
                    file_kb = os.path.getsize(path) // 1024
                    if name.startswith("progressive"):
                        bound = (PROGRESSIVE_BOUND_KB + file_kb +
                                 width * height * PROGRESSIVE_BYTES_A_PIXEL // 1024)
                    elif name in ("HEIC", "AVIF"):
                        bound = (PROGRESSIVE_BOUND_KB + file_kb +
                                 width * height * HEIF_BYTES_A_PIXEL // 1024)
                    elif name == "TIFF":
                        bound = BASELINE_BOUND_KB + file_kb
                    else:
                        bound = BASELINE_BOUND_KB + (file_kb if name.endswith("JPEG") else 0)
                    verdict = "" if peak <= bound else "  over the bound"
                    failed |= peak > bound
                    print(f"{label:<32} {peak / MIB:7.1f} MiB {bound / MIB:7.1f} MiB{verdict}")
                else:
                    for peer, command in peers:
                        if peer.startswith("djpeg") and name != "baseline JPEG":
                            continue
                        twelve_only = any(name == f[0] for f in TWELVE_MP_FORMATS)
                        if twelve_only and not peer.startswith(("ImageMagick", "the baseline")):
                            continue
                        r = compare(with_photo(ours), with_photo(command), runs)
                        print(f"{label:<32} {peer:<30} {r['ratio']:6.2f} "
                              f"{r['low']:6.2f}-{r['high']:<6.2f} {r['wall_a']:8.3f}s "
                              f"{r['wall_b']:8.3f}s {r['peak_a_kb'] / MIB:6.1f} MiB")
                os.remove(path)
                sys.stdout.flush()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
