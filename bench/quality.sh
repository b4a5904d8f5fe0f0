#!/usr/bin/env bash
# How close each way of preparing a picture comes to the picture, on the
# picture set of bench/pictures.sh: zorvanel-prepare with each dithering
# (the default, the halftone search, first) and with --contrast=none, the
# README's ImageMagick recipe, ImageMagick's own Floyd-Steinberg dithering
# onto the seven greys, and Pillow's (its draft, fit and quantize, as
# bench/speed.py runs it). Each is measured by bench/quality.py against the
# source reduced to 96 x 64 in linear light and taken to grey by its
# luminance, both blurred in light by a Gaussian of 1 pixel. The reference
# is the same halftone search run long (bench/halftone.cpp: specks allowed,
# until nothing changes, from every dithering's start, the best kept) on
# that reduced source itself: near the least error the seven shades allow.
# Each cell holds a method's error as a ratio to the reference's, then its
# tone error (the mean absolute difference in sRGB values) and its specks
# (pixels two shades or more from all their neighbours). Beside each error
# is the screen error, which chooses no reduction filter (bench/quality.py
# --screen): the result drawn as the screen shows it, each pixel a square of
# 4 x 4 sub-pixels, against the source reduced by area in light to 384 x
# 256 in the same window, both blurred in light by a Gaussian of one screen
# pixel and compared in sRGB values at the best shift of up to half a
# pixel; as a ratio to the long search's too. The last row gives each
# column's geometric mean of the ratios. Prints a Markdown table; a result
# with fewer than seven shades, which the converter refuses, shows its
# count.
#
#   bench/quality.sh [BUILD_DIR] [--check] [--gamma-reference] [--gamma=srgb|G]
#                    [--baseline=OTHER_BUILD_DIR]
#
# With --baseline=, another build's zorvanel-prepare (an older commit's,
# say) is run with its own defaults beside this one's, in its own column,
# and the last line gives this build's default's geometric-mean error and
# screen error as shares of that build's default's.
#
# With --gamma-reference, the source is reduced the way ImageMagick's own
# variants reduce it (resized on the sRGB values, grey by Rec. 709 luma of
# them), which favours them, for the screen error too (by area on the sRGB
# values). --gamma= is given to zorvanel-prepare and to
# the measure alike, which then shows every result's shades so.
#
# With --check, exits 1 unless, on every picture, the default's error and
# its screen error are each below ImageMagick's and Pillow's, its specks no
# more than Floyd-Steinberg's, its tone error no more than Floyd-Steinberg's (within
# kToneLeeway) and, with --baseline=, no more than the baseline's default's
# (within 0.1 of rounding), and its result converts; and unless its
# geometric-mean error is at most kMostOfFloydSteinberg of
# Floyd-Steinberg's and, with --baseline= and the default --gamma=srgb, at
# most kMostOfBaseline of the baseline's default's. Exits 77 without
# ImageMagick or python3; Pillow's column is left out without it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
read_arguments "$@"
reference='-colorspace RGB FIT -grayscale Rec709Luminance -colorspace sRGB'
gamma=--gamma=srgb
baseline=
for flag in "${flags[@]}"; do
    case "$flag" in
    --gamma-reference) reference='FIT -colorspace Gray' ;;
    --gamma=*) gamma=$flag ;;
    --baseline=*) baseline=$(cd "${flag#--baseline=}" && pwd)/zorvanel-prepare ;;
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
if [ -n "$baseline" ] && [ ! -x "$baseline" ]; then
    echo "no $baseline: build it first" >&2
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

# The window every method shows, the picture reduced to fill SIZE by the
# way given and its overhang cut evenly: the screen's (to compare with the
# sinc of ImageMagick's resize) and four times the screen's (by area).
fill() { echo "-$1 $2^ -gravity center -extent $2"; }
fit=$(fill resize 96x64)
area_fit=$(fill scale 384x256)
shades() { convert "$1" -format %k info:; }
measure() { python3 "$here/quality.py" "$1" "$2" "$gamma"; }
# Sets $shown to the ratio of ERROR to the reference's, rounded as shown,
# and adds its log to the sum in the variable named LOGS.
ratio() { # ERROR REFERENCE LOGS
    local sum
    read -r shown sum <<<"$(python3 -c "import math; shown = f'{$1 / $2:.2f}'
print(shown, ${!3:-0} + math.log(float(shown)))")"
    printf -v "$3" '%s' "$sum"
}

halftone=$build/tests/halftone
[ -x "$halftone" ] || { echo "no tests/halftone in $build: build with the tests" >&2; exit 2; }
pillow=/usr/bin/python3 # Debian's, which has Pillow
if "$pillow" -c 'import PIL' 2>/dev/null; then
    cat >pillow.py <<'SCRIPT'
import sys
from PIL import Image, ImageOps
image = Image.open(sys.argv[1])
image.draft("L", (192, 128))
image = ImageOps.fit(image.convert("L"), (96, 64), Image.Resampling.BOX)
palette = Image.new("P", (1, 1))
palette.putpalette(sum(([v, v, v] for v in (0, 43, 85, 128, 170, 213, 255)), []) + [0] * 747)
image.convert("RGB").quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG) \
    .convert("RGB").save(sys.argv[2], "BMP")
SCRIPT
else
    echo "left out: Pillow is not installed (Debian: python3-pil)" >&2
    pillow=
fi
# The most the default's geometric-mean error may be of Floyd-Steinberg's,
# and of the baseline's default's.
kMostOfFloydSteinberg=0.65
kMostOfBaseline=0.40
# How far the default's tone error may lie above Floyd-Steinberg's: both
# take the same stretch, but the search lowers the difference in light, not
# in sRGB values, and may end a few tenths of a value from its tone.
kToneLeeway=0.3

failed=no
columns=(search floyd-steinberg atkinson ordered none flat recipe remap pillow)
header="| Picture | long search (error / screen error) | default (search) | floyd-steinberg | atkinson | ordered | none | --contrast=none | README recipe | ImageMagick dither | Pillow |"
rule="|---|---|---|---|---|---|---|---|---|---|---|"
if [ -n "$baseline" ]; then
    columns+=(baseline)
    header+=" baseline's default |"
    rule+="---|"
fi
echo "$header"
echo "$rule"
declare -A logs screen_logs # each column's sums of log ratios
for picture in "${pictures[@]}"; do
    # shellcheck disable=SC2086
    convert "$picture" -background white -alpha remove -alpha off ${reference//FIT/$fit} \
        -depth 16 reference.pgm
    # shellcheck disable=SC2086
    convert "$picture" -background white -alpha remove -alpha off ${reference//FIT/$area_fit} \
        -depth 16 screen.pgm
    "$halftone" long reference.pgm "${gamma#--gamma=}" long.bmp
    for dither in search floyd-steinberg atkinson ordered none; do
        "$prepare" --dither="$dither" "$gamma" "$picture" "$dither.bmp" >/dev/null 2>&1 ||
            rm -f "$dither.bmp"
    done
    "$prepare" --contrast=none "$gamma" "$picture" flat.bmp >/dev/null 2>&1 || rm -f flat.bmp
    if [ -n "$baseline" ]; then
        "$baseline" "$gamma" "$picture" baseline.bmp >/dev/null 2>&1 || rm -f baseline.bmp
    fi
    cp "$picture" "photo.${picture##*.}"
    bash -euo pipefail -c "${recipe//photo.jpg/photo.${picture##*.}}"
    mv photo.bmp recipe.bmp
    # shellcheck disable=SC2086
    convert "$picture" $fit -alpha off -colorspace Gray -auto-level -dither FloydSteinberg \
        -remap greys.png -type TrueColor -compress None BMP3:remap.bmp
    [ -z "$pillow" ] || "$pillow" pillow.py "$picture" pillow.bmp
    # The screen errors of the long search and of every result, in one call
    # (which blurs the source once), while the errors are measured.
    made=()
    for column in "${columns[@]}"; do [ ! -f "$column.bmp" ] || made+=("$column"); done
    python3 "$here/quality.py" --screen screen.pgm long.bmp "${made[@]/%/.bmp}" "$gamma" >screen.txt &
    screening=$!
    read -r best _ <<<"$(measure reference.pgm long.bmp)"
    declare -A error tone speck screen_error
    for column in "${made[@]}"; do
        read -r "error[$column]" "tone[$column]" "speck[$column]" \
            <<<"$(measure reference.pgm "$column.bmp")"
    done
    wait "$screening"
    mapfile -t seen <screen.txt
    screen_best=${seen[0]}
    for i in "${!made[@]}"; do screen_error[${made[$i]}]=${seen[$((i + 1))]}; done
    row="| $picture | $best / $screen_best"
    for column in "${columns[@]}"; do
        if [ ! -f "$column.bmp" ]; then
            row+=" | refused"
            continue
        fi
        e=${error[$column]} t=${tone[$column]} k=${speck[$column]}
        ratio "$e" "$best" "logs[$column]"
        row+=" | $shown × / "
        ratio "${screen_error[$column]}" "$screen_best" "screen_logs[$column]"
        row+="$shown ×, $t, $k"
        n=$(shades "$column.bmp")
        if [ "$n" -lt 7 ]; then row+=" ($n shades)"; fi
    done
    echo "$row |"
    if [ ! -f search.bmp ]; then failed=yes; fi
    peers="${error[recipe]}, ${error[remap]}${pillow:+, ${error[pillow]}}"
    if python3 -c "import sys; sys.exit(0 if ${error[search]} < min($peers) and
        ${speck[search]} <= ${speck[floyd-steinberg]} and
        ${tone[search]} <= ${tone[floyd-steinberg]} + $kToneLeeway else 1)"; then :; else
        echo "$picture: the default is not ahead" >&2
        failed=yes
    fi
    peers="${screen_error[recipe]}, ${screen_error[remap]}${pillow:+, ${screen_error[pillow]}}"
    if ! python3 -c "import sys; sys.exit(0 if ${screen_error[search]} < min($peers) else 1)"; then
        echo "$picture: the default is not ahead on the screen" >&2
        failed=yes
    fi
    if [ -n "$baseline" ] && ! python3 -c "import sys; sys.exit(0 if
        ${error[search]} < ${error[baseline]:-0} and
        ${tone[search]} <= ${tone[baseline]:-0} + 0.1 else 1)"; then
        echo "$picture: the default is not ahead of the baseline's" >&2
        failed=yes
    fi
    out=$(printf 'Bench\n' | "$zorvanel" search.bmp BENCH 2>&1) || { echo "$picture: $out" >&2; failed=yes; }
    rm -f photo.* ./*.bmp BENCH.8xp
done
# The geometric mean of a column's ratios from its sum of logs, less
# another's (of the ratios to that column's), to DIGITS decimals.
mean() { # LOGS OTHER_LOGS DIGITS
    python3 -c "import math; print(f'{math.exp((${1:-0} - ${2:-0}) / ${#pictures[@]}):.$3f}')"
}
row="| geometric mean | 1 / 1"
for column in "${columns[@]}"; do
    row+=" | $(mean "${logs[$column]}" 0 2) × / $(mean "${screen_logs[$column]}" 0 2) ×"
done
echo "$row |"
of_fs=$(mean "${logs[search]}" "${logs[floyd-steinberg]}" 3)
echo
echo "The default's geometric-mean error is $of_fs of Floyd-Steinberg's;" \
    "its screen error $(mean "${screen_logs[search]}" "${screen_logs[floyd-steinberg]}" 3)."
if [ -n "$baseline" ]; then
    of_baseline=$(mean "${logs[search]}" "${logs[baseline]}" 3)
    echo "The default's geometric-mean error is $of_baseline of the baseline's default's" \
        "($baseline); its screen error $(mean "${screen_logs[search]}" "${screen_logs[baseline]}" 3)."
    # The bound is the default spacing's; other spacings are reported.
    if [ "$gamma" = --gamma=srgb ] &&
        ! python3 -c "import sys; sys.exit(0 if $of_baseline <= $kMostOfBaseline else 1)"; then
        failed=yes
    fi
fi
if python3 -c "import sys; sys.exit(0 if $of_fs <= $kMostOfFloydSteinberg else 1)"; then :; else
    failed=yes
fi
[ "$check" = no ] || [ "$failed" = no ]
