#!/usr/bin/env bash
# Makes the Windows package with cpack and checks what the zip holds: every
# program, the README, every manual page and the licences as text with CR LF
# line ends, in one folder; the programs as built; and that they run from
# where the zip unpacks, under the build's Wine.
#   tests/check-package.sh SOURCE_DIR BUILD_DIR PACKAGE_NAME PROGRAM.exe...
set -euo pipefail
source=$1 build=$2 name=$3
shift 3
command -v groff >/dev/null || { echo "groff is not installed: the package holds no manual pages"; exit 77; }
command -v unzip >/dev/null || { echo "unzip is not installed: the zip cannot be checked"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G ZIP -B "$scratch/out") >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    exit 1
}
zip=$scratch/out/$name.zip
[ -f "$zip" ] || { echo "cpack made no $name.zip" >&2; ls "$scratch/out" >&2; exit 1; }

texts=(README.txt LICENSE.txt THIRD-PARTY.txt)
for page in "$source"/man/*.1; do
    texts+=("$(basename "$page" .1).txt")
done
expected=$(for f in "${texts[@]}"; do echo "$name/$f"; done
           for p in "$@"; do echo "$name/$(basename "$p")"; done)
held=$(unzip -Z1 "$zip" | grep -v '/$')
if [ "$(sort <<<"$held")" != "$(sort <<<"$expected")" ]; then
    echo "the zip holds:" >&2; echo "$held" >&2
    echo "but should hold:" >&2; echo "$expected" >&2
    exit 1
fi

unzip -q "$zip" -d "$scratch/unpacked"
folder=$scratch/unpacked/$name
status=0
for f in "${texts[@]}"; do
    text=$folder/$f
    [ -s "$text" ] || { echo "$f is empty" >&2; status=1; continue; }
    # Every line ends in CR LF; no overstriking or escape sequences.
    if grep -q $'[^\r]$\|^$' "$text" || LC_ALL=C grep -q $'[\x08\x1b]' "$text"; then
        echo "$f is not plain text with CR LF line ends" >&2
        status=1
    fi
done
# Each program's page gives its synopsis (read as one line: the page may
# break it anywhere between words).
for synopsis in "zorvanel|zorvanel file.bmp \[file.8xp\]" \
                "zorvanel-preview|zorvanel-preview \[--gamma=srgb|G\] file.8xp out.bmp" \
                "zorvanel-prepare|zorvanel-prepare \[--dither=search|floyd-steinberg|atkinson|ordered|none\]"; do
    page=${synopsis%%|*}
    tr '\r\n' '  ' <"$folder/$page.txt" | tr -s ' ' | grep -q "${synopsis#*|}" ||
        { echo "$page.txt lacks the synopsis" >&2; status=1; }
done
# The README is a Windows user's text: the programs' examples in cmd and
# PowerShell, not Markdown, links or the Linux build.
for line in 'zorvanel-prepare photo.jpg sunset.8xp' 'PowerShell' 'echo %ERRORLEVEL%' \
            'Error: Bitmap must have 7 colors' 'Zorvanel Viewer'; do
    grep -qF -- "$line" "$folder/README.txt" || { echo "README.txt lacks: $line" >&2; status=1; }
done
if grep -nE '^```|\]\(|^#+ |cmake |apt-get|\.png' "$folder/README.txt" >&2; then
    echo "README.txt holds Markdown, links, pictures or build steps (above)" >&2
    status=1
fi
# The licences: zorvanel's, and each component linked into the programs.
grep -q 'Copyright (c) 2026 The zorvanel developers' "$folder/LICENSE.txt" ||
    { echo "LICENSE.txt does not give zorvanel's licence" >&2; status=1; }
for component in 'MinGW-w64 runtime' 'libgcc and libstdc++' 'zlib'; do
    grep -q "^$component" "$folder/THIRD-PARTY.txt" ||
        { echo "THIRD-PARTY.txt does not name $component" >&2; status=1; }
done
# No word or name is broken across two lines of a manual page.
for f in "${texts[@]:3}"; do
    if grep -nE '[[:alpha:]]-'$'\r''$' "$folder/$f" >&2; then
        echo "$f breaks a word across lines (above)" >&2
        status=1
    fi
done
for p in "$@"; do
    cmp "$p" "$folder/$(basename "$p")" || status=1
done

# Copied anywhere, each program runs by itself: no argument, its usage line.
for p in "$@"; do
    program=$(basename "$p" .exe)
    set +e
    err=$("$build/wine-run" "$folder/$program.exe" 2>&1 >/dev/null)
    code=$?
    set -e
    if [ "$code" -ne 255 ] || [[ "$err" != "Usage: $program "*$'\r' ]] || [ "$(wc -l <<<"$err")" -ne 1 ]; then
        echo "the packed $program.exe gave exit status $code and: $err" >&2
        status=1
    fi
done
exit $status
