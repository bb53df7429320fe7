#!/usr/bin/env bash
# Fails unless a shipped library needs only the system's runtime:
#   check-links.sh elf LIB   NEEDED entries: the C runtime only (libc, libm, libpthread, ...), no text
#                            relocations, no symbol version above GLIBC_2.31 (Debian 11, Ubuntu 20.04)
#                            and none of libstdc++'s (GLIBCXX_, CXXABI_): that runtime is linked in
#   check-links.sh dll LIB   imported DLLs: Windows' own system DLLs only
set -euo pipefail
kind=$1
lib=$2
case $kind in
    elf)
        needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
        allowed='^(libc\.so\.6|libm\.so\.6|libpthread\.so\.0|librt\.so\.1|libdl\.so\.2|ld-linux.*)$'
        if readelf -d "$lib" | grep -q TEXTREL; then
            echo "$lib: text relocations" >&2
            exit 1
        fi
        floor=2.31
        versions=$(objdump -T "$lib" | grep -o '(\?\(GLIBC\|GLIBCXX\|CXXABI\)_[0-9.]*' | tr -d '(' | sort -uV)
        echo "$lib symbol versions: $(echo $versions)"
        cxx=$(echo "$versions" | grep -E '^(GLIBCXX|CXXABI)_' || true)
        if [ -n "$cxx" ]; then
            echo "$lib needs the system's C++ runtime: $(echo $cxx)" >&2
            exit 1
        fi
        above=$(echo "$versions" | sed -n 's/^GLIBC_//p' | while read -r v; do
            [ "$(printf '%s\n' "$floor" "$v" | sort -V | tail -1)" = "$floor" ] || echo "GLIBC_$v"; done)
        if [ -n "$above" ]; then
            echo "$lib needs $(echo $above), above the floor GLIBC_$floor, for:" >&2
            for v in $above; do objdump -T "$lib" | grep -E "\(?${v//./\\.}\)? " >&2; done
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
