#!/usr/bin/env bash
# How close each way of preparing a picture comes to the picture, on the
# picture set of bench/pictures.sh: zorvanel-prepare with each dithering
# and with --contrast=none, the README's ImageMagick recipe, and
# ImageMagick's own Floyd-Steinberg dithering onto the seven greys. Each
# cell holds bench/quality.py's two figures against the source reduced to
# 96 x 64 in linear light and taken to grey by its luminance: the error (1
# minus the correlation of the two pictures blurred in light by a Gaussian
# of 1 pixel), then the tone error (their mean absolute difference in sRGB
# values). Prints a Markdown table; a result with fewer than seven shades,
# which the converter refuses, shows its count.
#
#   bench/quality.sh [BUILD_DIR] [--check] [--gamma-reference] [--gamma=srgb|G]
#
# With --gamma-reference, the source is reduced the way ImageMagick's own
# variants reduce it (resized on the sRGB values, grey by Rec. 709 luma of
# them), which favours them. --gamma= is given to zorvanel-prepare and to
# the measure alike, which then shows every result's shades so.
#
# With --check, exits 1 unless the default's error is at most both
# ImageMagick variants' on every picture, and every result of the default
# converts. Exits 77 without ImageMagick or python3.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
read_arguments "$@"
reference='-colorspace RGB FIT -grayscale Rec709Luminance -colorspace sRGB'
gamma=--gamma=srgb
for flag in "${flags[@]}"; do
    case "$flag" in
    --gamma-reference) reference='FIT -colorspace Gray' ;;
    --gamma=*) gamma=$flag ;;
    *) echo "unknown flag $flag" >&2; exit 2 ;;
    esac
done
build=$(cd "$build" && pwd)
prepare=$build/zorvanel-prepare
zorvanel=$build/zorvanel
if [ ! -x "$prepare" ] || [ ! -x "$zorvanel" ]; then
    echo "no zorvanel-prepare in $build: build it first" >&2
    exit 2
fi
need_imagemagick
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }
recipe=$(readme_recipe "$here/../README.md")

# shellcheck source=pictures.sh
. "$here/pictures.sh"
work_in_picture_set
# The viewer's seven greys, for ImageMagick to dither onto.
convert xc:'gray(0)' xc:'rgb(43,43,43)' xc:'rgb(85,85,85)' xc:'rgb(128,128,128)' \
    xc:'rgb(170,170,170)' xc:'rgb(213,213,213)' xc:'rgb(255,255,255)' +append greys.png

fit='-resize 96x64^ -gravity center -extent 96x64'
shades() { convert "$1" -format %k info:; }
measure() { python3 "$here/quality.py" "$1" "$2" "$gamma"; }
error() { measure "$1" "$2" | cut -d' ' -f1; }
cell() { # error and tone error, and the shades when fewer than seven
    local e n
    e=$(measure "$1" "$2" | sed 's/ /, /')
    n=$(shades "$2")
    if [ "$n" -lt 7 ]; then printf '%s (%s shades)' "$e" "$n"; else printf '%s' "$e"; fi
}

failed=no
echo "| Picture | default | atkinson | ordered | none | --contrast=none | README recipe | ImageMagick dither | default ÷ best ImageMagick |"
echo "|---|---|---|---|---|---|---|---|---|"
for picture in "${pictures[@]}"; do
    # shellcheck disable=SC2086
    convert "$picture" -background white -alpha remove -alpha off ${reference//FIT/$fit} \
        -depth 16 reference.pgm
    row="| $picture"
    for dither in floyd-steinberg atkinson ordered none; do
        if "$prepare" --dither="$dither" "$gamma" "$picture" "$dither.bmp" >/dev/null 2>&1; then
            row+=" | $(cell reference.pgm "$dither.bmp")"
        else
            row+=" | refused"
        fi
    done
    if "$prepare" --contrast=none "$gamma" "$picture" flat.bmp >/dev/null 2>&1; then
        row+=" | $(cell reference.pgm flat.bmp)"
    else
        row+=" | refused"
    fi
    cp "$picture" "photo.${picture##*.}"
    bash -euo pipefail -c "${recipe//photo.jpg/photo.${picture##*.}}"
    # shellcheck disable=SC2086
    convert "$picture" $fit -alpha off -colorspace Gray -auto-level -dither FloydSteinberg \
        -remap greys.png -type TrueColor -compress None BMP3:remap.bmp
    row+=" | $(cell reference.pgm photo.bmp) | $(cell reference.pgm remap.bmp)"
    ours=$(error reference.pgm floyd-steinberg.bmp)
    recipe_error=$(error reference.pgm photo.bmp)
    remap_error=$(error reference.pgm remap.bmp)
    row+=" | $(python3 -c "print(f'{$ours / min($recipe_error, $remap_error):.2f}')") |"
    echo "$row"
    if python3 -c "import sys; sys.exit(0 if $ours <= min($recipe_error, $remap_error) else 1)"; then :; else
        failed=yes
    fi
    out=$(printf 'Bench\n' | "$zorvanel" floyd-steinberg.bmp BENCH 2>&1) || { echo "$picture: $out" >&2; failed=yes; }
    rm -f photo.* ./*.bmp BENCH.8xp
done
[ "$check" = no ] || [ "$failed" = no ]
