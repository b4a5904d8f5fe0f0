#!/usr/bin/env bash
# Installs a build into a scratch prefix, checks that the programs and the
# manual pages are where they belong and tell the same version, and lints
# the pages: any warning fails.
#   tests/check-install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/zorvanel bin/zorvanel-preview bin/zorvanel-prepare share/man/man1/zorvanel.1 \
    share/man/man1/zorvanel-preview.1 share/man/man1/zorvanel-prepare.1; do
    [ -f "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
[ -x "$prefix/bin/zorvanel" ] && [ -x "$prefix/bin/zorvanel-preview" ] && [ -x "$prefix/bin/zorvanel-prepare" ]

status=0
# Each program's --version names the version its manual page gives.
for program in zorvanel zorvanel-preview zorvanel-prepare; do
    version=$("$prefix/bin/$program" --version)
    page_version=$(sed -n 's/^\.TH .*"zorvanel \([^"]*\)".*/\1/p' "$prefix/share/man/man1/$program.1")
    [ "$version" = "$program $page_version" ] || {
        echo "$program --version says \"$version\"; its page, version \"$page_version\"" >&2
        status=1
    }
done
for page in "$prefix"/share/man/man1/*.1; do
    if command -v mandoc >/dev/null; then
        out=$(mandoc -T lint -W warning "$page" 2>&1) || true
        [ -z "$out" ] || { echo "$out"; status=1; }
    fi
    if command -v groff >/dev/null; then
        out=$(groff -t -man -ww -z "$page" 2>&1) || true
        [ -z "$out" ] || { echo "$out"; status=1; }
    fi
done
command -v mandoc >/dev/null || echo "mandoc is not installed: pages not linted with it"
command -v groff >/dev/null || echo "groff is not installed: pages not linted with it"
exit $status
