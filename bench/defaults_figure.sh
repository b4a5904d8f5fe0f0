#!/usr/bin/env bash
# Draws docs/defaults-before-after.png: the defaults of two builds on the
# kinds of picture whose defaults are chosen for them (a logo on
# transparency, an icon, a dusk, a portrait, a page of text), left to right
# the whole picture on grey, the older build's default and this build's,
# each enlarged three times.
#
#   bench/defaults_figure.sh BUILD_DIR OLD_BUILD_DIR PICTURES_DIR
#
# PICTURES_DIR is a folder that ../shared/pictures/gather.sh filled; the
# page of text is drawn here with DejaVu Sans (Debian: fonts-dejavu-core).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: defaults_figure.sh BUILD_DIR OLD_BUILD_DIR PICTURES_DIR}" && pwd)
old=$(cd "${2:?usage: defaults_figure.sh BUILD_DIR OLD_BUILD_DIR PICTURES_DIR}" && pwd)
pictures=$(cd "${3:?usage: defaults_figure.sh BUILD_DIR OLD_BUILD_DIR PICTURES_DIR}" && pwd)
out=$here/../docs/defaults-before-after.png
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
# shellcheck source=common.sh
. "$here/common.sh"
need_imagemagick
[ -r "$font" ] || { echo "needs $font (Debian: fonts-dejavu-core)" >&2; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 960x640 xc:white -font "$font" -pointsize 46 -fill black \
    -annotate +40+90 'The calculator shows' -annotate +40+190 'ninety-six by sixty-four' \
    -annotate +40+290 'pixels in seven shades,' -annotate +40+390 'and every line of text' \
    -annotate +40+490 'should still read well.' "$work/text.png"
enlarge='-filter point -resize 300%'
rows=()
for picture in "$pictures/debian-red.png" "$pictures/adwaita-computer-512.png" \
    "$pictures/photo-DarkestHour.jpg" "$pictures/grace-hopper.jpg" "$work/text.png"; do
    name=$(basename "${picture%.*}")
    # shellcheck disable=SC2086
    convert "$picture" -background '#808080' -flatten -resize 96x64 -gravity center \
        -extent 96x64 $enlarge "$work/source.png"
    "$old/zorvanel-prepare" "$picture" "$work/old.bmp" >/dev/null
    "$build/zorvanel-prepare" "$picture" "$work/new.bmp" >/dev/null
    # shellcheck disable=SC2086
    convert "$work/old.bmp" $enlarge "$work/old.png"
    # shellcheck disable=SC2086
    convert "$work/new.bmp" $enlarge "$work/new.png"
    convert "$work/source.png" "$work/old.png" "$work/new.png" -bordercolor white -border 4 \
        +append "$work/row-$name.png"
    rows+=("$work/row-$name.png")
done
mkdir -p "$(dirname "$out")"
convert "${rows[@]}" -append -strip -define png:compression-level=9 "$out"
echo "wrote $out"
