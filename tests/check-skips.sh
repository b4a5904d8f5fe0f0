#!/usr/bin/env bash
# Fails when a test skipped in every one of the given runs, unless it skips
# because it is a Windows case: a case that runs on this system must run in
# one of them (as root, or as a user). Each argument is a run's
# Testing/Temporary/LastTest.log.
#   tests/check-skips.sh ROOT_LOG USER_LOG
set -euo pipefail

# Each skipped test and its reason, one a line: NAME<TAB>REASON.
skips() {
    awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 }
         reason { print name "\t" $0; reason = 0 }
         /: Skipped$/ { reason = 1 }' "$1" | sort -u
}

first=$(skips "$1")
shift
both=$first
for log in "$@"; do
    both=$(join -t $'\t' <(printf '%s\n' "$both") <(skips "$log" | cut -f1) || true)
done
unexpected=$(printf '%s\n' "$both" | grep -v "Windows" | grep . || true)
if [ -n "$unexpected" ]; then
    echo "skipped in every run, yet not a Windows case:" >&2
    printf '%s\n' "$unexpected" >&2
    exit 1
fi
echo "every test that skipped in one run ran in another, but the Windows cases:"
printf '%s\n' "$both" | cut -f1
