#!/usr/bin/env bash
# Makes a release in dist/, from clean builds in build-release/: first the
# browser page (Emscripten), then the Debian package that carries it (built
# with Debian's hardening flags), then the Windows zip (MinGW-w64), and
# SHA256SUMS of the three; then checks them all, making them a second time
# to see the same bytes (tests/check-release.sh --again).
#   tools/release.sh [--unchecked]
# --unchecked makes the release and stops there (the second making does).
# Needs what tests/install-deps.sh --all installs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
builds=$PWD/build-release
rm -rf "$builds" dist
# The same commit gives the same bytes: every time stamp in the package and
# the zip is that of the last commit.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
mkdir -p "$builds" dist

step() { echo "+ $*"; "$@"; }

# The page, which the package carries.
step cmake -S . -B "$builds/web" -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
step cmake --build "$builds/web" -j "$jobs"
page=$builds/web/zorvanel.html

# The Debian package, built as Debian builds its own.
flags() { dpkg-buildflags --get "$1"; }
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
    LDFLAGS=$(flags LDFLAGS) step cmake -S . -B "$builds/linux" -DCMAKE_BUILD_TYPE=Release \
    -DZORVANEL_TESTS=OFF -DZORVANEL_PAGE="$page"
step cmake --build "$builds/linux" -j "$jobs"
(cd "$builds/linux" && step cpack -G DEB -B "$builds/linux/packages")

# The Windows zip.
step cmake -S . -B "$builds/windows" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DZORVANEL_TESTS=OFF
step cmake --build "$builds/windows" -j "$jobs"
(cd "$builds/windows" && step cpack -G ZIP -B "$builds/windows/packages")

cp "$builds"/linux/packages/*.deb "$builds"/windows/packages/*.zip "$page" dist/
(cd dist && sha256sum -- *.deb *.zip zorvanel.html >SHA256SUMS)
if [ "${1:-}" != --unchecked ]; then
    step bash tests/check-release.sh --again dist
    ls -l dist
fi
