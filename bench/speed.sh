#!/usr/bin/env bash
# zorvanel-prepare beside the README's ImageMagick recipe on one
# 12-megapixel JPEG (4000 x 3000, ImageMagick's granite tiled over it):
# wall time and peak memory by /usr/bin/time, best of several runs each,
# taken in turns. Prints both and their ratios, and the prepared peak
# memory as a multiple of the decoded picture (4000 x 3000 x 3 bytes).
#
#   bench/speed.sh [BUILD_DIR] [--check]
#
# With --check, exits 1 when the peak memory is 3 x the decoded picture or
# more. Wall time is reported only. Exits 77 without ImageMagick or
# /usr/bin/time.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
read_arguments "$@"
prepare=$(cd "$build" && pwd)/zorvanel-prepare
[ -x "$prepare" ] || { echo "no zorvanel-prepare in $build: build it first" >&2; exit 2; }
need_imagemagick
[ -x /usr/bin/time ] || { echo "skipped: /usr/bin/time is not installed (Debian: time)"; exit 77; }
recipe=$(readme_recipe "$here/../README.md")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
width=4000
height=3000
convert -size "${width}x$height" tile:granite: -quality 90 photo.jpg
decoded_kb=$((width * height * 3 / 1024))
runs=${RUNS:-5}

# "seconds kilobytes" of one run.
measure() { /usr/bin/time -f '%e %M' -o time.txt "$@" >/dev/null 2>&1; cat time.txt; }
best_wall() { sort -n | head -n 1; }

ours=()
theirs=()
for ((i = 0; i < runs; i++)); do
    ours+=("$(measure "$prepare" photo.jpg prepared.bmp)")
    theirs+=("$(measure bash -euo pipefail -c "$recipe")")
done
read -r our_wall our_kb < <(printf '%s\n' "${ours[@]}" | best_wall)
read -r their_wall their_kb < <(printf '%s\n' "${theirs[@]}" | best_wall)
python3 - "$our_wall" "$our_kb" "$their_wall" "$their_kb" "$decoded_kb" "$(stat -c %s photo.jpg)" <<'PY'
import sys
our_wall, our_kb, their_wall, their_kb, decoded_kb, size = map(float, sys.argv[1:])
print(f"12-megapixel JPEG, {size / 1e6:.1f} MB, decoded {decoded_kb / 1024:.0f} MiB")
print(f"zorvanel-prepare:   {our_wall:.2f} s, peak {our_kb / 1024:.0f} MiB")
print(f"ImageMagick recipe: {their_wall:.2f} s, peak {their_kb / 1024:.0f} MiB")
print(f"wall time: {our_wall / their_wall:.2f} x the recipe's")
print(f"peak memory: {our_kb / decoded_kb:.2f} x the decoded picture "
      f"({our_kb / their_kb:.2f} x the recipe's)")
PY
[ "$check" = no ] || [ "$our_kb" -lt $((3 * decoded_kb)) ]
