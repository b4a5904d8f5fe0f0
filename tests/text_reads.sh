#!/usr/bin/env bash
# Text that reads: lines of DejaVu Sans, dark on light paper, 6 to 10
# screen pixels apart, keep on the screen at least the difference between
# ink and paper that the README's ImageMagick recipe gives the same picture.
# Ink is each screen pixel a fifth or more of whose picture is ink, paper
# each one that holds none; the difference is that of their mean greys.
#   tests/text_reads.sh ZORVANEL_PREPARE README
# Exits 77 (skipped) without ImageMagick or the font.
set -euo pipefail
prepare=$1
readme=$2

# shellcheck source=../bench/common.sh
. "$(dirname "$0")/../bench/common.sh"
need_imagemagick
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -r "$font" ] || { echo "skipped: $font is missing (Debian: fonts-dejavu-core)"; exit 77; }
recipe=$(readme_recipe "$readme")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The greys of a 96 x 64 picture, one a line, left to right, top to bottom.
greys() { convert "$1" -colorspace Gray -depth 8 -compress none pgm:- | tail -n +4 | tr -s ' ' '\n' | grep .; }
# The mean grey of paper less that of ink, the ink's coverage given first.
contrast() {
    paste "$1" <(greys "$2") | awk '
        $1 >= 51 { ink += $2; inks++ } $1 == 0 { paper += $2; papers++ }
        END { printf "%.1f\n", paper / papers - ink / inks }'
}
for apart in 6 7 8 10; do
    # Ten picture pixels to a screen pixel.
    size=$((apart * 7))
    lines=()
    for ((line = 1; line * apart <= 64; ++line)); do
        lines+=(-annotate "+20+$((line * apart * 10 - apart * 2))" "The quick brown fox jumps over $line")
    done
    convert -size 960x640 xc:white -font "$font" -pointsize "$size" -fill black "${lines[@]}" photo.png
    convert photo.png -colorspace Gray -negate -filter box -resize '96x64!' -depth 8 ink.pgm
    greys ink.pgm >ink.txt
    bash -euo pipefail -c "${recipe//photo.jpg/photo.png}"
    "$prepare" photo.png screen.bmp >/dev/null
    ours=$(contrast ink.txt screen.bmp)
    theirs=$(contrast ink.txt photo.bmp)
    echo "lines $apart pixels apart: ink against paper $ours, the recipe's $theirs"
    awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a >= b) }' || {
        echo "lines $apart pixels apart: the ink fades" >&2
        exit 1
    }
done
