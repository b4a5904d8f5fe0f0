#!/usr/bin/env bash
# Runs the README's ImageMagick recipe, as written, on ImageMagick's built-in
# pictures and converts each result with the built zorvanel.
#   tests/recipe.sh ZORVANEL README
# Exits 77 (skipped) when ImageMagick is not installed.
set -euo pipefail
zorvanel=$1
readme=$2

# shellcheck source=../bench/common.sh
. "$(dirname "$0")/../bench/common.sh"
need_imagemagick
recipe=$(readme_recipe "$readme")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for picture in rose logo wizard; do
    # The recipe reads photo.jpg and writes photo.bmp.
    bash -euo pipefail -c "${recipe//photo.jpg/$picture:}"
    out=$(printf '%s\n' "$picture" | "$zorvanel" photo.bmp "$picture" 2>&1) || {
        echo "$picture: $out" >&2
        exit 1
    }
    case "$out" in
    *"\"$picture.8xp\" has been successfully created") echo "$picture: converted" ;;
    *) echo "$picture: $out" >&2; exit 1 ;;
    esac
    rm photo.bmp
done
