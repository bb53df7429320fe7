#!/usr/bin/env bash
# Fails unless a shipped library needs only the system's runtime:
#   check-links.sh elf LIB   NEEDED entries: the C, C++, math, gcc and thread runtime only, no text relocations
#   check-links.sh dll LIB   imported DLLs: Windows' own system DLLs only
set -euo pipefail
kind=$1
lib=$2
case $kind in
    elf)
        needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
        allowed='^(libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|libpthread\.so\.0|librt\.so\.1|libdl\.so\.2|ld-linux.*)$'
        if readelf -d "$lib" | grep -q TEXTREL; then
            echo "$lib: text relocations" >&2
            exit 1
        fi
        ;;
    dll)
        needed=$(x86_64-w64-mingw32-objdump -p "$lib" | sed -n 's/^\s*DLL Name: //p')
        allowed='^(KERNEL32|kernel32|msvcrt|WS2_32|ws2_32|MSWSOCK|mswsock|ADVAPI32|advapi32|USER32|user32|SHELL32|shell32|api-ms-win-[a-z0-9-]+)\.(dll|DLL)$'
        ;;
    *) echo "usage: $0 elf|dll LIB" >&2; exit 2 ;;
esac
echo "$lib needs: $(echo $needed)"
bad=$(echo "$needed" | grep -Ev "$allowed" || true)
if [ -n "$bad" ]; then
    echo "$lib needs libraries outside the system's runtime: $(echo $bad)" >&2
    exit 1
fi
