#!/usr/bin/env bash
# Chooses the contrast stretch: the quality error and tone error
# (bench/quality.py, against the luminance reference of bench/quality.sh)
# of the default pipeline on the picture set, for each share of pixels let
# go dark and light at the ends (at the most gain, 6), then for each most
# gain (at the shares 0.002 and 0.998; 0 is no stretch); with the number
# of shades given one pixel each where there are any.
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
gains=(0 1.5 2 3 4 6 8 1000)
header() {
    printf '| Picture |'
    printf ' %s |' "$@"
    printf '\n|---|'
    printf -- '---|%.0s' "$@"
    printf '\n'
}
cell() { # LOW HIGH GAIN
    local n e
    n=$("$sweep" "$picture" "$1" "$2" "$3" out.bmp)
    e=$(python3 "$here/quality.py" reference.pgm out.bmp | sed 's/ /, /')
    [ "$n" -eq 0 ] || e="$e ($n given)"
    printf ' | %s' "$e"
}
for picture in "${pictures[@]}"; do
    convert "$picture" -background white -alpha remove -alpha off -colorspace RGB \
        -resize 96x64^ -gravity center -extent 96x64 -grayscale Rec709Luminance \
        -colorspace sRGB -depth 16 "$picture.pgm"
done
header "${shares[@]}"
for picture in "${pictures[@]}"; do
    cp "$picture.pgm" reference.pgm
    row="| $picture"
    for low in "${shares[@]}"; do
        row+=$(cell "$low" "$(python3 -c "print(1 - $low)")" 6)
    done
    echo "$row |"
done
echo
header "${gains[@]}"
for picture in "${pictures[@]}"; do
    cp "$picture.pgm" reference.pgm
    row="| $picture"
    for gain in "${gains[@]}"; do
        row+=$(cell 0.002 0.998 "$gain")
    done
    echo "$row |"
done
