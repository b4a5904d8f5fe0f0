#!/usr/bin/env bash
# Runs the Linux and the Windows programs on the same files and checks that
# they write the same bytes: the converter on a sample picture with a few
# display names and file names, and the preparer on pictures in every format
# it reads (written by WRITE_PICTURES) with every dithering and fit, and
# straight to calculator files.
#   tests/compare-builds.sh LINUX_BUILD WINDOWS_BUILD LAUNCHER PICTURE.bmp WRITE_PICTURES
set -euo pipefail
linux=$1 windows=$2 launcher=$3 picture=$4 write_pictures=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/inputs" "$scratch/linux" "$scratch/windows"
cp "$picture" "$scratch/inputs/photo.bmp"
"$write_pictures" "$scratch/inputs"
status=0

# Runs PROGRAM with ARGS (words) and NAME on standard input in a folder
# holding the inputs, on each side, and compares every file it made.
compare() {
    local program=$1 args=$2 name=$3 side made file command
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
        if ! cmp -s "$scratch/linux/$file" "$scratch/windows/$file"; then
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
    compare zorvanel-prepare "$(basename "$input") prepared.bmp" ""
done
for dither in floyd-steinberg atkinson ordered none; do
    for fit in crop pad; do
        compare zorvanel-prepare "--dither=$dither --fit=$fit photo.jpg prepared.bmp" ""
    done
done
# Straight to the calculator file, with the name typed or given.
compare zorvanel-prepare "photo.jpg Sunset.8XP" "Sunset at sea"
compare zorvanel-prepare "--title=Moon --fit=pad --dither=atkinson tall-alpha.png moon.8xp" ""
exit $status
