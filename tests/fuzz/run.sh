#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each
# for a bounded time, starting from a generated seed corpus.
#   tests/fuzz/run.sh [SECONDS_EACH]      (default 30)
# An input that makes a target fail is written to build-fuzz/crash-*; copy
# it into tests/fuzz/regressions/TARGET/ so the test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DZORVANEL_FUZZ=ON -DZORVANEL_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j4
rm -rf "$build/seeds"
python3 tests/fuzz/make_seeds.py "$build/seeds"
# Each target has its folder of regressions (the test suite checks so).
for folder in tests/fuzz/regressions/*/; do
    target=$(basename "$folder")
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    echo "fuzzing $target for ${seconds}s"
    "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=40000 -print_final_stats=1 -artifact_prefix="$build/crash-$target-" \
        "$corpus" "$build/seeds/$target" "tests/fuzz/regressions/$target" 2>&1 | tail -n 3
done
