#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and
# this machine lacks. Does nothing when all is there.
#   tests/install-deps.sh          the build and the test suite
#   tests/install-deps.sh --all    also the fuzzers (clang) and the page linter
set -euo pipefail

packages=(cmake g++ make pkg-config libgtest-dev libtifiles-dev valgrind time imagemagick)
if [ "${1:-}" = --all ]; then
    packages+=(clang libclang-rt-14-dev python3 mandoc)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null; then
    echo "missing: ${missing[*]} (install them with your package manager)" >&2
    exit 1
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "missing: ${missing[*]} (run as root to install)" >&2; exit 1; }
    sudo=(sudo)
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
