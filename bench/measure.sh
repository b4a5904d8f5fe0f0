#!/usr/bin/env bash
# Measures a whole conversion against the floor program (same file I/O, no
# conversion): instructions with valgrind's callgrind, wall time and peak
# memory with /usr/bin/time (median of several runs).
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

# Mean wall milliseconds over many runs, alternating the two programs so
# that both see the same machine; peak resident kilobytes, median of 11.
runs=${RUNS:-200}
wall_ms() {
    local start end
    start=$(date +%s%N)
    for _ in $(seq "$runs"); do (cd "$work" && "run_$1"); done
    end=$(date +%s%N)
    awk -v ns=$((end - start)) -v n="$runs" 'BEGIN { printf "%.3f", ns / n / 1e6 }'
}
peak_kb() {
    for i in $(seq 11); do
        (cd "$work" && "run_$1" /usr/bin/time -f '%M' -o "$work/m.$1.$i")
    done
    cat "$work"/m."$1".* | sort -n | sed -n 6p
}

zi=$(instructions zorvanel)
fi=$(instructions floor)
wall_ms floor >/dev/null # warm the caches
fw=$(wall_ms floor)
zw=$(wall_ms zorvanel)
fw2=$(wall_ms floor)
zw2=$(wall_ms zorvanel)
fw=$(awk -v a="$fw" -v b="$fw2" 'BEGIN { printf "%.3f", (a + b) / 2 }')
zw=$(awk -v a="$zw" -v b="$zw2" 'BEGIN { printf "%.3f", (a + b) / 2 }')
zm=$(peak_kb zorvanel)
fm=$(peak_kb floor)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
printf '%-22s %14s %14s %8s\n' "" zorvanel floor ratio
printf '%-22s %14s %14s %8s\n' "instructions" "$zi" "$fi" "$(ratio "$zi" "$fi")"
printf '%-22s %14s %14s %8s\n' "wall ms (mean)" "$zw" "$fw" "$(ratio "$zw" "$fw")"
printf '%-22s %14s %14s %8s\n' "peak memory KB" "$zm" "$fm" "$(ratio "$zm" "$fm")"

if [ "$check" = yes ] && ! awk -v a="$zi" -v b="$fi" 'BEGIN { exit !(a <= 1.5 * b) }'; then
    echo "instructions: more than 1.5 x the floor" >&2
    exit 1
fi
