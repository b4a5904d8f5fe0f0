#!/usr/bin/env bash
# Checks the Debian package, made with cpack from BUILD_DIR (or the .deb
# given): VERSION in its name, its fields and its changelog; what it holds,
# and nothing else; its fields; a dependency on the package of every shared
# library the programs load; and no error or warning from lintian. It is
# then installed into an empty root with a package database of its own,
# never the machine's (the libraries it depends on are not in that root:
# the programs run with the machine's), its programs are run from there
# (tests/check-install.sh, and their --version gives VERSION), and purging
# it must leave nothing under the root's /usr.
#   tests/check-debian-package.sh VERSION BUILD_DIR [PAGE]
#   tests/check-debian-package.sh VERSION --deb FILE [PAGE]
# PAGE is the browser page the package must hold; without it, it holds none.
# Exits 77 (skipped) where dpkg or dpkg-dev is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
version=$1
for tool in dpkg dpkg-deb dpkg-shlibdeps; do
    command -v $tool >/dev/null ||
        { echo "skipped: $tool is not installed (Debian: dpkg, dpkg-dev)"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
name=zorvanel_$version-1_$(dpkg --print-architecture).deb
if [ "$2" = --deb ]; then
    deb=$3
    page=${4:-}
else
    (cd "$2" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1 || {
        cat "$scratch/cpack.log" >&2
        exit 1
    }
    deb=$scratch/out/$name
    page=${3:-}
    [ -f "$deb" ] || { echo "cpack made no $name" >&2; ls "$scratch/out" >&2; exit 1; }
fi
[ "$(basename "$deb")" = "$name" ] || { echo "the package is $(basename "$deb"), not $name" >&2; exit 1; }
status=0

# The files, exactly.
expected="/usr/bin/zorvanel
/usr/bin/zorvanel-prepare
/usr/bin/zorvanel-preview
/usr/share/doc/zorvanel/changelog.Debian.gz
/usr/share/doc/zorvanel/copyright
/usr/share/lintian/overrides/zorvanel
/usr/share/man/man1/zorvanel-prepare.1.gz
/usr/share/man/man1/zorvanel-preview.1.gz
/usr/share/man/man1/zorvanel.1.gz"
[ -z "$page" ] || expected+=$'\n'/usr/share/zorvanel/zorvanel.html
held=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort)
if [ "$held" != "$(sort <<<"$expected")" ]; then
    echo "the package holds:" >&2; echo "$held" >&2
    echo "but should hold:" >&2; echo "$expected" >&2
    status=1
fi
dpkg-deb -x "$deb" "$scratch/contents"
if [ -n "$page" ]; then
    cmp "$page" "$scratch/contents/usr/share/zorvanel/zorvanel.html" || status=1
fi
# The changelog's top entry is this version's.
# (Each pipe below reads to its end: one that stops early would end the
# command before it with SIGPIPE, which pipefail and set -e make a silent exit.)
top=$(gzip -dc "$scratch/contents/usr/share/doc/zorvanel/changelog.Debian.gz" | sed -n 1p)
[[ "$top" == "zorvanel ($version-1) "* ]] ||
    { echo "the changelog's top entry is not $version-1: $top" >&2; status=1; }
copyright=$scratch/contents/usr/share/doc/zorvanel/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    { echo "the copyright file is not in the machine-readable format" >&2; status=1; }

# The fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zorvanel ] && [ "$(field Version)" = "$version-1" ] ||
    { echo "package $(field Package), version $(field Version)" >&2; status=1; }
for f in Section Priority; do
    [ -n "$(field $f)" ] || { echo "no $f field" >&2; status=1; }
done
[[ "$(field Maintainer)" == *zorvanel*'<'*@*'>' ]] ||
    { echo "the maintainer is \"$(field Maintainer)\"" >&2; status=1; }
[ "$(field Description | wc -l)" -gt 2 ] || { echo "the description has no extended part" >&2; status=1; }
# Every shared library a program needs comes from a package it depends on.
depends=$(field Depends)
for program in zorvanel zorvanel-preview zorvanel-prepare; do
    binary=$scratch/contents/usr/bin/$program
    for library in $(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }'); do
        path=$(ldd "$binary" | awk -v lib="$library" '$1 == lib { print $3 }')
        owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null || true)
        owner=${owner%%:*}
        if [ -z "$owner" ]; then
            echo "$program needs $library ($path), which no installed package holds" >&2
            status=1
        elif ! tr ',' '\n' <<<"$depends" | awk -v want="$owner" '$1 == want { found = 1 } END { exit !found }'; then
            echo "$program needs $library, of $owner, which Depends lacks: $depends" >&2
            status=1
        fi
    done
done
# Every library the preparer loads at run time, for the pictures that need
# it (the file names that src/platform/pictures_*.cpp gives its
# RunTimeLibrary), comes from a package it depends on or recommends.
wanted=$(tr ',' '\n' <<<"$depends, $(field Recommends)")
loaded=$(sed -n 's/.*RunTimeLibrary [a-z_0-9]*{"\([^"]*\)".*/\1/p' "$here"/../src/platform/pictures_*.cpp)
[ -n "$loaded" ] || { echo "no RunTimeLibrary in src/platform/pictures_*.cpp" >&2; status=1; }
for library in $loaded; do
    path=$(/sbin/ldconfig -p | awk -v lib="$library" '$1 == lib && !found { print $NF; found = 1 }')
    if [ -z "$path" ]; then
        echo "$library is not installed here: its package not checked"
        continue
    fi
    owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null || true)
    owner=${owner%%:*}
    awk -v want="$owner" '$1 == want { found = 1 } END { exit !found }' <<<"$wanted" ||
        { echo "zorvanel-prepare loads $library, of ${owner:-no package}, which Depends and Recommends lack" >&2; status=1; }
done

if command -v lintian >/dev/null; then
    if ! out=$(lintian --fail-on error,warning "$deb" 2>&1); then
        echo "lintian: $out" >&2
        status=1
    fi
else
    echo "lintian is not installed: the package not linted with it"
fi

# Into an empty root, with its own database and log; as a user, dpkg is told
# that it need not be root there.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$root/var/log"
touch "$root/var/lib/dpkg/status"
dpkg_here=(dpkg "--root=$root" "--log=$root/var/log/dpkg.log" --force-depends)
[ "$(id -u)" -eq 0 ] || dpkg_here+=(--force-not-root)
export HOME=$scratch
"${dpkg_here[@]}" -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; exit 1; }
state() { dpkg-query "--admindir=$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}' zorvanel 2>/dev/null || true; }
[ "$(state)" = "ii " ] || { echo "dpkg has it as \"$(state)\", not installed" >&2; status=1; }
bash "$here/check-install.sh" --installed "$root/usr" || status=1
for program in zorvanel zorvanel-preview zorvanel-prepare; do
    said=$("$root/usr/bin/$program" --version) || true
    [ "$said" = "$program $version"$'\n'"MIT licence: see LICENSE" ] ||
        { echo "$program --version says: $said" >&2; status=1; }
done
"${dpkg_here[@]}" --purge zorvanel >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; exit 1; }
[ -z "$(state)" ] || { echo "dpkg still has it, as \"$(state)\"" >&2; status=1; }
if [ -e "$root/usr" ] && [ -n "$(find "$root/usr" -mindepth 1)" ]; then
    echo "left after the purge:" >&2
    find "$root/usr" -mindepth 1 >&2
    status=1
fi
exit $status
