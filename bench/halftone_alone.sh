#!/usr/bin/env bash
# The halftone alone: how close the search and Floyd-Steinberg come to the
# picture when both are given the very picture that bench/quality.sh
# measures against (the source reduced to 96 x 64 in linear light, its
# grey by luminance), so that no difference of resizing, cropping or tone
# stretch comes into it (the picture stretched linearly in light, as the
# long search stretches it, and --contrast=none). Each error is bench/quality.py's,
# as a ratio to the long search's on the same picture; the last column is
# the search's error as a share of Floyd-Steinberg's. Prints a Markdown
# table, its last row the geometric means.
#
#   bench/halftone_alone.sh [BUILD_DIR] [--check]
#
# With --check, exits 1 unless the search's geometric-mean error is at most
# kMostOfLongSearch of the long search's. Exits 77 without ImageMagick or
# python3.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
read_arguments "$@"
build=$(cd "$build" && pwd)
prepare=$build/zorvanel-prepare
halftone=$build/tests/halftone
if [ ! -x "$prepare" ] || [ ! -x "$halftone" ]; then
    echo "no zorvanel-prepare or tests/halftone in $build: build with the tests" >&2
    exit 2
fi
need_imagemagick
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }

# shellcheck source=pictures.sh
. "$here/pictures.sh"
work_in_picture_set
fit='-resize 96x64^ -gravity center -extent 96x64'
error() { python3 "$here/quality.py" "$1" "$2" | cut -d' ' -f1; }

echo "| Picture | search | floyd-steinberg | search / floyd-steinberg |"
echo "|---|---|---|---|"
s0=0 s1=0 s2=0 # the sums of the log ratios
for picture in "${pictures[@]}"; do
    # shellcheck disable=SC2086
    convert "$picture" -background white -alpha remove -alpha off -colorspace RGB $fit \
        -grayscale Rec709Luminance -colorspace sRGB -depth 16 reference.pgm
    "$halftone" long reference.pgm srgb long.bmp
    best=$(error reference.pgm long.bmp)
    # Stretched onto black to white in light, as the long search stretches
    # it (which the measure's correlation does not see).
    convert reference.pgm -set colorspace sRGB -colorspace RGB -auto-level -colorspace sRGB \
        -depth 16 stretched.pgm
    "$prepare" --fit=crop --contrast=none stretched.pgm search.bmp >/dev/null
    "$prepare" --fit=crop --contrast=none --dither=floyd-steinberg stretched.pgm fs.bmp >/dev/null
    search=$(error reference.pgm search.bmp)
    fs=$(error reference.pgm fs.bmp)
    read -r a b c s0 s1 s2 <<<"$(python3 -c "
import math
a, b = $search / $best, $fs / $best
print(f'{a:.2f} {b:.2f} {a / b:.2f}', $s0 + math.log(a), $s1 + math.log(b), $s2 + math.log(a / b))")"
    echo "| $picture | $a × | $b × | $c |"
done
python3 -c "
import math
n = ${#pictures[@]}
print('| geometric mean | %.2f × | %.2f × | %.2f |' % tuple(math.exp(s / n) for s in ($s0, $s1, $s2)))"
# The most the search's geometric-mean error may be of the long search's.
kMostOfLongSearch=1.05
if [ "$check" = yes ] &&
    ! python3 -c "import math, sys; sys.exit(0 if math.exp($s0 / ${#pictures[@]}) <= $kMostOfLongSearch else 1)"; then
    echo "the search's geometric-mean error is above $kMostOfLongSearch of the long search's" >&2
    exit 1
fi
