#!/usr/bin/env bash
# Runs the Linux and the Windows programs on the same files and compares
# what they write: the converter on a sample picture with a few display
# names and file names (the same bytes), and the preparer on pictures in
# every format both read (written by WRITE_PICTURES) with every dithering
# and fit. Bitmaps and PNM are read by the same code on both systems, so
# their prepared bitmaps are the same bytes too; the other formats are
# decoded by each system's own decoders, so their prepared bitmaps need only
# agree within one shade on at least 99 % of the pixels (lossless formats)
# or 95 % (JPEG, which the decoders round differently and Linux may decode
# at a reduced scale), as COMPARE_SHADES measures and prints; and the
# preparer straight to calculator files, from pictures that both read alike.
#   tests/compare-builds.sh LINUX_BUILD WINDOWS_BUILD LAUNCHER PICTURE.bmp WRITE_PICTURES \
#                           COMPARE_SHADES
set -euo pipefail
linux=$1 windows=$2 launcher=$3 picture=$4 write_pictures=$5 compare_shades=$6
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/inputs" "$scratch/linux" "$scratch/windows"
cp "$picture" "$scratch/inputs/photo.bmp"
"$write_pictures" "$scratch/inputs"
# Kinds the test writers do not make, where ImageMagick is at hand: CMYK
# (Adobe's inverted) and progressive JPEG, 16-bit, palette and interlaced PNG.
if command -v convert >/dev/null; then
    (
        cd "$scratch/inputs"
        convert photo.png -colorspace CMYK cmyk.jpg
        convert photo.png -interlace JPEG progressive.jpg
        convert photo.png -depth 16 deep.png
        convert photo.png -colors 200 -type Palette palette.png
        convert photo.png -interlace PNG interlaced.png
    )
else
    echo "ImageMagick's convert is missing: CMYK, progressive, 16-bit, palette and interlaced" \
        "pictures are not compared" >&2
fi
status=0

# The least share of pixels within one shade for a bitmap prepared from
# INPUT by each build, or nothing where the builds must agree byte for byte.
least_share() {
    case $1 in
    *.bmp | *.ppm | *.pgm | *.pbm) ;;
    *.jpg) echo 95 ;;
    *) echo 99 ;;
    esac
}

# Runs PROGRAM with ARGS (words) and NAME on standard input in a folder
# holding the inputs, on each side, and compares every file there byte for
# byte; with SHARE (a least share) given, prepared.bmp shade by shade.
compare() {
    local program=$1 args=$2 name=$3 share=${4:-} side made file command measured
    for side in linux windows; do
        rm -f "$scratch/$side"/*
        cp "$scratch/inputs"/* "$scratch/$side"
        if [ $side = linux ]; then
            command=("$linux/$program")
        else
            command=("$launcher" "$windows/$program.exe")
        fi
        # shellcheck disable=SC2086 # the arguments are words
        (cd "$scratch/$side" && printf '%s\n' "$name" | "${command[@]}" $args >/dev/null) || {
            echo "$side $program $args failed" >&2
            status=1
        }
    done
    made=$(cd "$scratch/linux" && ls)
    [ "$made" = "$(ls "$scratch/windows")" ] || {
        echo "$program $args: the builds made different files" >&2
        status=1
    }
    for file in $made; do
        if [ -n "$share" ] && [ "$file" = prepared.bmp ]; then
            if measured=$("$compare_shades" "$scratch/linux/$file" "$scratch/windows/$file" "$share")
            then
                echo "$program $args: $measured"
            else
                echo "$program $args: $measured, under $share % within one shade" >&2
                status=1
            fi
        elif ! cmp -s "$scratch/linux/$file" "$scratch/windows/$file"; then
            echo "$program $args with \"$name\": the builds' $file differ" >&2
            status=1
        fi
    done
}

for run in "photo.bmp|Moon" "photo.bmp|" "photo.bmp Landscap.8xp|Moon over the hills at dusk" \
           "photo.bmp x|~!@#\$%^&*()_+{}|:<>?"; do
    compare zorvanel "${run%%|*}" "${run#*|}"
done
for input in "$scratch/inputs"/*; do
    input=$(basename "$input")
    compare zorvanel-prepare "$input prepared.bmp" "" "$(least_share "$input")"
done
for dither in search floyd-steinberg atkinson ordered none; do
    for fit in crop pad; do
        compare zorvanel-prepare "--dither=$dither --fit=$fit photo.jpg prepared.bmp" "" \
            "$(least_share photo.jpg)"
    done
done
# Straight to the calculator file, with the name typed or given.
compare zorvanel-prepare "photo.png Sunset.8XP" "Sunset at sea"
compare zorvanel-prepare "--title=Moon --fit=pad --dither=atkinson tall-alpha.png moon.8xp" ""
exit $status
