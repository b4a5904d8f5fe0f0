#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64 and tests them under Wine: the
# unit tests built for Windows, what the programs import and the package
# (in BUILD), then the end-to-end tests and the comparison of the written
# files, from a Linux build of the tests that runs the Windows programs
# (in BUILD/linux-driver).
#   tests/run-windows.sh [BUILD]      BUILD defaults to build-win
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-win}")
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
# Now and then, with many programs started at once, Wine fails to start
# one: it ends at once, before the program's first line, with nothing
# said. Each case that fails is run once more; a fault of the program
# fails both times.
again=(--repeat until-pass:2)

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
cmake --build "$build" -j "$jobs"
cmake --build "$build" -j "$jobs" --target unit_tests prepare_tests
bash tests/ctest.sh "$build" -j "$jobs" "${again[@]}" --output-on-failure

driver=$build/linux-driver
cmake -S . -B "$driver" -DZORVANEL_WINDOWS_BUILD="$build"
cmake --build "$driver" -j "$jobs" --target windows_tests
bash tests/ctest.sh "$driver" -L windows -j "$jobs" "${again[@]}" --output-on-failure
