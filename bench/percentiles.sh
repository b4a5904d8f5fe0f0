#!/usr/bin/env bash
# Chooses the contrast percentiles: the quality error (bench/quality.py,
# against the luminance reference of bench/quality.sh) of the default
# pipeline on the picture set, for each share of pixels let go dark and
# light at the ends, and the number of shades where there are fewer than 7.
#
#   bench/percentiles.sh [BUILD_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
sweep=$build/tests/tone_sweep
[ -x "$sweep" ] || { echo "no tests/tone_sweep in $build: build it first" >&2; exit 2; }
# shellcheck source=common.sh
. "$here/common.sh"
need_imagemagick
# shellcheck source=pictures.sh
. "$here/pictures.sh"
work_in_picture_set
shares=(0 0.001 0.002 0.005 0.01 0.02 0.05)
printf '| Picture |'
printf ' %s |' "${shares[@]}"
printf '\n|---|'
printf -- '---|%.0s' "${shares[@]}"
printf '\n'
for picture in "${pictures[@]}"; do
    convert "$picture" -background white -alpha remove -alpha off -colorspace RGB \
        -resize 96x64^ -gravity center -extent 96x64 -grayscale Rec709Luminance \
        -colorspace sRGB -depth 16 reference.pgm
    row="| $picture"
    for low in "${shares[@]}"; do
        high=$(python3 -c "print(1 - $low)")
        n=$("$sweep" "$picture" "$low" "$high" out.bmp)
        e=$(python3 "$here/quality.py" reference.pgm out.bmp)
        [ "$n" -ge 7 ] || e="$e ($n)"
        row+=" | $e"
    done
    echo "$row |"
done
