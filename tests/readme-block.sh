#!/usr/bin/env bash
# Prints the fenced code block that follows the line <!-- NAME --> in a
# Markdown file, so that what the README shows is what the scripts run.
#   tests/readme-block.sh NAME FILE
set -euo pipefail
block=$(awk -v marker="<!-- $1 -->" '$0 == marker { found = 1; next }
                                    found && /^```/ { if (inside) exit; inside = 1; next }
                                    inside { print }' "$2")
[ -n "$block" ] || { echo "no block after <!-- $1 --> in $2" >&2; exit 1; }
printf '%s\n' "$block"
