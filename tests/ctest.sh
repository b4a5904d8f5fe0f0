#!/usr/bin/env bash
# Runs ctest in BUILD with the arguments given, then says why each test it
# skipped was skipped, which ctest itself does not print (only "Skipped"):
# the reason a GoogleTest case gave, or what a script printed. Exits with
# ctest's status.
#   tests/ctest.sh BUILD [CTEST ARGUMENTS...]
set -uo pipefail
build=$1
shift
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
ctest --test-dir "$build" "$@" | tee "$summary"
status=${PIPESTATUS[0]}

mapfile -t skipped < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$summary")
if [ "${#skipped[@]}" -gt 0 ]; then
    echo
    echo "Why they were skipped:"
    for name in "${skipped[@]}"; do
        # The test's output in the log; of a GoogleTest case, the lines
        # between its "Skipped" and its "[  SKIPPED ]".
        reason=$(awk -v name="$name" '
            /^[0-9]+\/[0-9]+ Test: / { inside = substr($0, index($0, " Test: ") + 7) == name; next }
            inside && /^Output:$/ { getline; output = 1; next }
            inside && output && /^<end of output>$/ { exit }
            inside && output { lines[n++] = $0 }
            END {
                for (i = 0; i < n; i++) if (lines[i] ~ /: Skipped$/) { first = i + 1; break }
                if (first) {
                    for (i = first; i < n && lines[i] !~ /^\[  SKIPPED \]/; i++) text = text (text ? "; " : "") lines[i]
                } else {
                    for (i = 0; i < n; i++) text = text (text ? "; " : "") lines[i]
                }
                print text
            }' "$build/Testing/Temporary/LastTest.log")
        echo "  ${name%%  # GetParam()*}: ${reason:-(no reason given)}"
    done
fi
exit "$status"
