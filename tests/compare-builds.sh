#!/usr/bin/env bash
# Converts the same pictures with the Linux and the Windows converter and
# checks that the calculator files are the same bytes: a sample picture and
# a few with other display names and file names.
#   tests/compare-builds.sh LINUX_EXE WINDOWS_EXE LAUNCHER PICTURE.bmp
set -euo pipefail
linux=$1 windows=$2 launcher=$3 picture=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/linux" "$scratch/windows"
status=0
for run in "photo.bmp|Moon" "photo.bmp|" "photo.bmp Landscap.8xp|A name of 32 characters, at most" \
           "photo.bmp x|~!@#\$%^&*()_+{}|:<>?"; do
    args=${run%%|*} name=${run#*|}
    for side in linux windows; do
        rm -f "$scratch/$side"/*
        cp "$picture" "$scratch/$side/photo.bmp"
        if [ $side = linux ]; then
            command=("$linux")
        else
            command=("$launcher" "$windows")
        fi
        # shellcheck disable=SC2086 # the arguments are words
        (cd "$scratch/$side" && printf '%s\n' "$name" | "${command[@]}" $args >/dev/null)
    done
    made=$(cd "$scratch/linux" && ls ./*.8xp)
    for file in $made; do
        if ! cmp "$scratch/linux/$file" "$scratch/windows/$file"; then
            echo "zorvanel $args with \"$name\": the builds' $file differ" >&2
            status=1
        fi
    done
    [ "$(ls "$scratch/windows")" = "$(ls "$scratch/linux")" ] || {
        echo "zorvanel $args: the builds made different files" >&2
        status=1
    }
done
exit $status
