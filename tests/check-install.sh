#!/usr/bin/env bash
# Installs a build into a scratch prefix (or takes programs already installed
# under PREFIX, by the Debian package), checks that the programs and the
# compressed manual pages are where they belong and tell the same version,
# lints the pages (any warning fails), and runs the installed programs: their
# --version, one conversion, one preparation and one preview.
#   tests/check-install.sh BUILD_DIR
#   tests/check-install.sh --installed PREFIX
set -euo pipefail
examples=$(cd "$(dirname "$0")/../examples" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ "$1" = --installed ]; then
    prefix=$2
else
    prefix=$scratch/prefix
    cmake --install "$1" --prefix "$prefix" >/dev/null
fi

programs=(zorvanel zorvanel-preview zorvanel-prepare)
# The second line of every --version.
licence='MIT licence: see LICENSE'
for program in "${programs[@]}"; do
    [ -f "$prefix/bin/$program" ] && [ -x "$prefix/bin/$program" ] ||
        { echo "not installed: bin/$program" >&2; exit 1; }
    [ -f "$prefix/share/man/man1/$program.1.gz" ] ||
        { echo "not installed: share/man/man1/$program.1.gz" >&2; exit 1; }
done

status=0
# Each program's --version names the version its manual page gives.
for program in "${programs[@]}"; do
    version=$("$prefix/bin/$program" --version)
    page_version=$(gzip -dc "$prefix/share/man/man1/$program.1.gz" |
        sed -n 's/^\.TH .*"zorvanel \([^"]*\)".*/\1/p')
    [ "$version" = "$program $page_version"$'\n'"$licence" ] || {
        echo "$program --version says \"$version\"; its page, version \"$page_version\"" >&2
        status=1
    }
done
for page in "$prefix"/share/man/man1/*.1.gz; do
    gzip -dc "$page" >"$scratch/page.1"
    if command -v mandoc >/dev/null; then
        out=$(mandoc -T lint -W warning "$scratch/page.1" 2>&1) || true
        [ -z "$out" ] || { echo "$(basename "$page"): $out"; status=1; }
    fi
    if command -v groff >/dev/null; then
        out=$(groff -t -man -ww -z "$scratch/page.1" 2>&1) || true
        [ -z "$out" ] || { echo "$(basename "$page"): $out"; status=1; }
    fi
done
command -v mandoc >/dev/null || echo "mandoc is not installed: pages not linted with it"
command -v groff >/dev/null || echo "groff is not installed: pages not linted with it"

# The installed programs at work, with the libraries they were installed
# against: the sample converted, its preview the bitmap it came from, and a
# PNG prepared into seven shades.
run=$scratch/run
mkdir "$run"
cp "$examples/sample.bmp" "$examples/sample-preview.png" "$run/"
expect() {
    local want=$1 out
    shift
    if ! out=$(cd "$run" && "$@" 2>&1) || [[ "$out" != *"$want" ]]; then
        echo "$* said: $out" >&2
        status=1
    fi
}
expect '"sample.8xp" has been successfully created' \
    bash -c 'echo Sample | "$0" sample.bmp' "$prefix/bin/zorvanel"
expect '"back.bmp" has been written' "$prefix/bin/zorvanel-preview" sample.8xp back.bmp
cmp "$run/sample.bmp" "$run/back.bmp" || status=1
expect '"photo.bmp" has been written in 7 shades' \
    "$prefix/bin/zorvanel-prepare" sample-preview.png photo.bmp
exit $status
