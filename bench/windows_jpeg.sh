#!/usr/bin/env bash
# How far the Windows build's JPEG decoding (the Windows Imaging Component,
# under Wine) moves a prepared picture from the Linux build's
# (libjpeg-turbo): both preparers make the bitmap of each real photograph
# that Debian ships as JPEG (plasma-workspace-wallpapers, each at its
# largest size, and the portrait of python-matplotlib-data), and
# COMPARE_SHADES prints, for each, the share
# of pixels in the same shade and within one shade; the rest are two shades
# or more apart.
#   bench/windows_jpeg.sh LINUX_BUILD WINDOWS_BUILD
# (after tests/run-windows.sh, which builds both: build and build-win).
set -euo pipefail
linux=$(cd "$1" && pwd) windows=$(cd "$2" && pwd)
compare_shades=$windows/linux-driver/tests/compare_shades
[ -x "$compare_shades" ] || compare_shades=$linux/tests/compare_shades
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
photos=()
for folder in /usr/share/wallpapers/*/contents/images; do
    largest=$(ls -S "$folder"/*.jpg 2>/dev/null | head -n 1 || true)
    [ -z "$largest" ] || photos+=("$largest")
done
photos+=(/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg)
echo "| Photo | same shade | within one | two or more apart |"
echo "|---|---|---|---|"
apart=0 count=0
for photo in "${photos[@]}"; do
    [ -f "$photo" ] || continue
    name=$(echo "$photo" | sed -E 's#.*/wallpapers/([^/]*)/contents/images/#\1 #; s#.*/##')
    cp "$photo" "$scratch/photo.jpg"
    (cd "$scratch" && "$linux/zorvanel-prepare" photo.jpg linux.bmp >/dev/null &&
        "$windows/wine-run" "$windows/zorvanel-prepare.exe" photo.jpg windows.bmp >/dev/null)
    line=$("$compare_shades" "$scratch/linux.bmp" "$scratch/windows.bmp" 0)
    near=$(echo "$line" | sed -E 's/^([0-9.]+)% within.*/\1/')
    same=$(echo "$line" | sed -E 's/.*, ([0-9.]+)% the same/\1/')
    off=$(awk -v n="$near" 'BEGIN { printf "%.2f", 100 - n }')
    echo "| $name | $same % | $near % | $off % |"
    count=$((count + 1))
    awk -v o="$off" 'BEGIN { exit !(o > 0) }' && apart=$((apart + 1))
done
echo
echo "$apart of $count photos have pixels two shades or more apart"
