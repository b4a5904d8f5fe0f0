#!/usr/bin/env bash
# Checks that each Windows executable imports only the system's own DLLs:
# KERNEL32, the C runtime (msvcrt, or the UCRT's api-ms-win-crt-* sets), and
# ole32, through which zorvanel-prepare creates the Windows Imaging
# Component.
#   tests/check-imports.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
status=0
for exe in "$@"; do
    dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$dlls" ] || { echo "$exe: no imports found" >&2; status=1; continue; }
    while read -r dll; do
        case ${dll,,} in
        kernel32.dll | msvcrt.dll | api-ms-win-crt-*.dll | ole32.dll) ;;
        *) echo "$exe imports $dll, which is not a system DLL" >&2; status=1 ;;
        esac
    done <<<"$dlls"
    echo "$(basename "$exe"): $(echo $dlls)"
done
exit $status
