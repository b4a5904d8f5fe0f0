#!/usr/bin/env bash
# Renders each manual page as a terminal shows it and checks that the lines a
# user copies or compares (the prompt, the success lines) come out whole, on
# one line and with single spaces.
#   tests/check-manual-text.sh MAN_DIR
# Exits 77 (skipped) when groff is not installed.
set -euo pipefail
man_dir=$1
command -v groff >/dev/null || { echo "skipped: groff is not installed (Debian: groff-base)"; exit 77; }

status=0
# Every rendered line that begins the text (its first three words) must hold
# all of it, and there must be at least one.
expect() {
    local page=$1 text=$2 start rendered
    start=$(printf '%s' "$text" | cut -d' ' -f1-3)
    # Plain text at the usual 80 columns, without bold or underlining.
    rendered=$(groff -t -man -Tutf8 -P-cbou "$man_dir/$page" 2>/dev/null | grep -F -- "$start" || true)
    if [ -z "$rendered" ] || printf '%s\n' "$rendered" | grep -vqF -- "$text"; then
        echo "$page: not whole in the rendered page: $text" >&2
        printf '%s\n' "$rendered" >&2
        status=1
    fi
}
expect zorvanel.1 'Name to display in Zorvanel Viewer (maximum 32 characters and 92 pixels):'
expect zorvanel.1 '"sunset.8xp" has been successfully created'
expect zorvanel.1 '"NAME.8xp" has been successfully created'
expect zorvanel-preview.1 'Variable MONA, display name "Mona Lisa": "mona.bmp" has been written'
expect zorvanel-prepare.1 '"photo.bmp" has been written in 7 shades'
exit $status
