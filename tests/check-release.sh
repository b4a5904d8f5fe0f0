#!/usr/bin/env bash
# Checks a release folder (tools/release.sh makes dist/): it holds the
# Debian package, the Windows zip, the page and SHA256SUMS, and nothing else;
# the sums hold; and each file gives the version of project() in
# CMakeLists.txt: the package in its name, fields, changelog, manual pages
# and programs (tests/check-debian-package.sh, which also installs and runs
# it), the zip in its name and its manual pages (and, under Wine where it is
# installed, its programs' --version), the page in its footer (with the
# licences, zorvanel's and those of the libraries built into it). With
# --again, it then makes the release once more (tools/release.sh, which
# leaves it in dist/) and checks that every file is the same, byte for byte.
#   tests/check-release.sh [--again] DIST
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
again=
if [ "$1" = --again ]; then
    again=yes
    shift
fi
dist=$(cd "$1" && pwd)
version=$(sed -n 's/^project(zorvanel VERSION \([^ )]*\).*/\1/p' "$here/../CMakeLists.txt")
[ -n "$version" ] || { echo "no version in CMakeLists.txt's project()" >&2; exit 1; }
deb=zorvanel_$version-1_$(dpkg --print-architecture).deb
zip=zorvanel-$version-win64
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

expected=$(printf '%s\n' SHA256SUMS "$deb" "$zip.zip" zorvanel.html | sort)
held=$(cd "$dist" && ls -A | sort)
[ "$held" = "$expected" ] || {
    echo "$dist holds:" >&2; echo "$held" >&2
    echo "but should hold:" >&2; echo "$expected" >&2
    exit 1
}
summed=$(awk '{ print $2 }' "$dist/SHA256SUMS" | sed 's/^\*//' | sort)
[ "$summed" = "$(printf '%s\n' "$deb" "$zip.zip" zorvanel.html | sort)" ] ||
    { echo "SHA256SUMS covers: $summed" >&2; status=1; }
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || status=1

# The page: its footer, with the version and the licences.
grep -q "<p>zorvanel $version</p>" "$dist/zorvanel.html" ||
    { echo "zorvanel.html's footer does not give version $version" >&2; status=1; }
for notice in 'Copyright (c) 2026 The zorvanel developers' 'The Emscripten Authors' 'musl' 'libc++'; do
    grep -qF "$notice" "$dist/zorvanel.html" ||
        { echo "zorvanel.html's licences lack: $notice" >&2; status=1; }
done

# The zip: one folder of the three programs and their texts, the manual
# pages' footers giving the version.
unzip -q "$dist/$zip.zip" -d "$scratch/zip"
for program in zorvanel zorvanel-preview zorvanel-prepare; do
    [ -f "$scratch/zip/$zip/$program.exe" ] || { echo "the zip lacks $program.exe" >&2; status=1; }
    grep -q "zorvanel $version" "$scratch/zip/$zip/$program.txt" ||
        { echo "the zip's $program.txt does not give version $version" >&2; status=1; }
done
for licence in LICENSE.txt THIRD-PARTY.txt; do
    [ -s "$scratch/zip/$zip/$licence" ] || { echo "the zip lacks $licence" >&2; status=1; }
done
if command -v wine >/dev/null; then
    export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
    for program in zorvanel zorvanel-preview zorvanel-prepare; do
        said=$(wine "$scratch/zip/$zip/$program.exe" --version 2>/dev/null | tr -d '\r') || true
        [ "$said" = "$program $version"$'\n'"MIT licence: see LICENSE" ] ||
            { echo "the zip's $program.exe --version says: $said" >&2; status=1; }
    done
    wineserver -k 2>/dev/null || true
else
    echo "wine is not installed: the zip's programs not run"
fi

# The package, installed into an empty root and run there.
bash "$here/check-debian-package.sh" "$version" --deb "$dist/$deb" "$dist/zorvanel.html" || status=1

# The same sources made again give the same bytes; where they do not, the
# members that differ.
if [ -n "$again" ]; then
    cp -a "$dist" "$scratch/first"
    bash "$here/../tools/release.sh" --unchecked >"$scratch/again.log" 2>&1 ||
        { cat "$scratch/again.log" >&2; exit 1; }
    for f in "$deb" "$zip.zip" zorvanel.html SHA256SUMS; do
        cmp -s "$scratch/first/$f" "$here/../dist/$f" && continue
        echo "made again, $f differs" >&2
        status=1
        case $f in
        *.deb) dpkg-deb -R "$scratch/first/$f" "$scratch/first-deb"
               dpkg-deb -R "$here/../dist/$f" "$scratch/again-deb"
               diff -rq "$scratch/first-deb" "$scratch/again-deb" >&2 || true ;;
        *.zip) unzip -q "$scratch/first/$f" -d "$scratch/first-zip"
               unzip -q "$here/../dist/$f" -d "$scratch/again-zip"
               diff -rq "$scratch/first-zip" "$scratch/again-zip" >&2 || true ;;
        esac
    done
fi
exit $status
