#!/usr/bin/env bash
# Measures a whole conversion against the floor program (same file I/O, no
# conversion): instructions with valgrind's callgrind; wall time and peak
# memory in pairs of runs taken in turn.
#
#   bench/measure.sh [BUILD_DIR] [--check]
#
# BUILD_DIR holds the built zorvanel (default: build). With --check, exits 1
# when the converter costs more than 1.5 x the floor's instructions.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
read_arguments "$@"
zorvanel=$(cd "$build" && pwd)/zorvanel
[ -x "$zorvanel" ] || { echo "no zorvanel in $build: build it first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 77; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/floor" "$here/floor.c"
cp "$here/../examples/sample.bmp" "$work/sample.bmp"
printf 'Moon over hills\n' >"$work/name"

run_zorvanel() { "$@" "$zorvanel" sample.bmp sample <name >/dev/null; }
run_floor() { "$@" "$work/floor" sample.bmp sample.8xp <name >/dev/null; }

instructions() {
    (cd "$work" && "run_$1" valgrind --tool=callgrind --callgrind-out-file="$work/cg.$1" 2>/dev/null)
    sed -n 's/^summary: *//p' "$work/cg.$1"
}

# Wall time and peak memory in pairs, the two programs in turn
# (bench/pairs.py).
runs=${RUNS:-200}

zi=$(instructions zorvanel)
fi=$(instructions floor)
pairs=$(python3 "$here/pairs.py" --runs "$runs" --cwd "$work" --stdin "$(cat "$work/name")" \
    -- "$zorvanel" sample.bmp sample -- "$work/floor" sample.bmp sample.8xp)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
printf '%-22s %14s %14s %8s\n' "" zorvanel floor ratio
printf '%-22s %14s %14s %8s\n' "instructions" "$zi" "$fi" "$(ratio "$zi" "$fi")"
echo "zorvanel against the floor, wall time: $pairs"

if [ "$check" = yes ] && ! awk -v a="$zi" -v b="$fi" 'BEGIN { exit !(a <= 1.5 * b) }'; then
    echo "instructions: more than 1.5 x the floor" >&2
    exit 1
fi
