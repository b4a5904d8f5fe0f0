#!/usr/bin/env bash
# Draws docs/prepare-before-after.png: for two pictures of the bench set
# (ImageMagick's wizard, and the dull photo with a few stray light and dark
# spots), left to right the picture cut to 96 x 64 in colour, the README's
# ImageMagick recipe, and zorvanel-prepare, each enlarged three times.
#
#   bench/before_after.sh [BUILD_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
out=$here/../docs/prepare-before-after.png
# shellcheck source=common.sh
. "$here/common.sh"
need_imagemagick
recipe=$(readme_recipe "$here/../README.md")
# shellcheck source=pictures.sh
. "$here/pictures.sh"
work_in_picture_set
enlarge='-filter point -resize 300%'
rows=()
for picture in wizard.png dull.jpg; do
    # shellcheck disable=SC2086
    convert "$picture" -resize '96x64^' -gravity center -extent 96x64 $enlarge source.png
    cp "$picture" photo.jpg
    bash -euo pipefail -c "$recipe"
    # shellcheck disable=SC2086
    convert photo.bmp $enlarge recipe.png
    "$build/zorvanel-prepare" "$picture" prepared.bmp >/dev/null
    # shellcheck disable=SC2086
    convert prepared.bmp $enlarge prepared.png
    convert source.png recipe.png prepared.png -bordercolor white -border 4 +append \
        "row-${picture%.*}.png"
    rows+=("row-${picture%.*}.png")
    rm photo.jpg photo.bmp
done
mkdir -p "$(dirname "$out")"
convert "${rows[@]}" -append -strip -define png:compression-level=9 "$out"
echo "wrote $out"
