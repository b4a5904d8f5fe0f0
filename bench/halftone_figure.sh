#!/usr/bin/env bash
# Draws docs/halftone.png: for three pictures of the bench set (the
# portrait, ImageMagick's wizard with its lettering, and the BytheWater
# wallpaper), left to right the picture reduced to 96 x 64 in grey, then
# zorvanel-prepare with --dither=floyd-steinberg and with the default
# halftone search, each enlarged four times.
#
#   bench/halftone_figure.sh [BUILD_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
out=$here/../docs/halftone.png
# shellcheck source=common.sh
. "$here/common.sh"
need_imagemagick
# shellcheck source=pictures.sh
. "$here/pictures.sh"
work_in_picture_set
enlarge='-filter point -resize 400%'
rows=()
for picture in portrait.jpg wizard.png BytheWater.jpg; do
    [ -f "$picture" ] || continue
    # shellcheck disable=SC2086
    convert "$picture" -background white -alpha remove -alpha off -colorspace RGB \
        -resize '96x64^' -gravity center -extent 96x64 -grayscale Rec709Luminance \
        -colorspace sRGB $enlarge source.png
    for dither in floyd-steinberg search; do
        "$build/zorvanel-prepare" --dither="$dither" "$picture" "$dither.bmp" >/dev/null
        # shellcheck disable=SC2086
        convert "$dither.bmp" $enlarge "$dither.png"
    done
    convert source.png floyd-steinberg.png search.png -bordercolor white -border 4 +append \
        "row-${picture%.*}.png"
    rows+=("row-${picture%.*}.png")
done
mkdir -p "$(dirname "$out")"
convert "${rows[@]}" -append -strip -define png:compression-level=9 "$out"
echo "wrote $out"
