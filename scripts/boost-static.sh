#!/usr/bin/env bash
# Builds the compiled Boost libraries the driver needs as static, position-independent archives,
# from Debian's own Boost 1.74 source, so that the shipped libraries need no Boost or ICU at run time.
#
#   boost-static.sh fetch SRC            unpack Debian's boost1.74 source (patches applied) into SRC
#   boost-static.sh build SRC OUT [b2 properties...]
#                                        build the archives into OUT/lib (CMake config in OUT/lib/cmake)
#
# Only what the driver links is built. Boost.Locale and Boost.Regex are built without ICU.
set -euo pipefail

cmd=$1
src=$(realpath -m "$2")

fetch() {
    local pkg="$src.pkg"
    [ -f "$src/Jamroot" ] && return 0
    mkdir -p "$pkg/apt/lists/partial" "$pkg/apt/parts" "$pkg/apt/cache"
    # A private apt configuration with the machine's mirrors as source lines: the system's own is left alone.
    local found=0
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        sed 's/^Types: deb$/Types: deb-src/' "$f" > "$pkg/apt/parts/$(basename "$f")"
        found=1
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > "$pkg/apt/parts/plain.list"
        [ -s "$pkg/apt/parts/plain.list" ] && found=1
    fi
    [ "$found" = 1 ] || { echo "no apt sources found" >&2; exit 1; }
    local apt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$pkg/apt/parts"
               -o "Dir::State::Lists=$pkg/apt/lists" -o "Dir::Cache=$pkg/apt/cache")
    apt-get "${apt[@]}" update -qq
    # apt checks the download against the signed index; dpkg-source has no key for the .dsc itself.
    (cd "$pkg" && apt-get "${apt[@]}" source --download-only boost1.74) > "$pkg/fetch.log" 2>&1 ||
        { cat "$pkg/fetch.log" >&2; exit 1; }
    local dsc
    dsc=$(ls "$pkg"/boost1.74_*.dsc)
    rm -rf "$src"
    dpkg-source -x "$dsc" "$src" > "$pkg/dpkg-source.log" 2>&1 || { cat "$pkg/dpkg-source.log" >&2; exit 1; }
    # dpkg-source leaves a copy of the upstream archive beside the unpacked tree.
    rm -f "$(dirname "$src")"/boost1.74_*.orig.tar.*
    # Debian's source drops the generated parser of the build engine; Debian regenerates it the same way.
    (cd "$src/tools/build" && bison -y -d -o src/engine/jamgram.cpp src/engine/jamgram.y)
}

build() {
    local out work
    out=$(realpath -m "$1"); shift
    # The build engine and the header links are made in a private copy of hard links, so one unpacked
    # source serves every target, each built by its own system's tools, and takes little room.
    work=$out/src
    rm -rf "$work"
    cp -al "$src" "$work"
    (cd "$work" && ./bootstrap.sh --with-toolset=gcc > "$out/bootstrap.out" 2>&1) ||
        { tail -20 "$work/bootstrap.log" >&2; exit 1; }
    (cd "$work" && ./b2 -d0 headers)
    (cd "$work" && ./b2 -j"$(nproc)" -q -d0 --build-dir="$out/obj" --stagedir="$out" --disable-icu \
        link=static runtime-link=shared threading=multi variant=release cxxstd=17 \
        boost.locale.icu=off \
        --with-log --with-locale --with-filesystem --with-thread --with-system --with-date_time \
        --with-atomic --with-chrono --with-regex \
        "$@" stage > "$out/b2.log" 2>&1) || { tail -40 "$out/b2.log" >&2; exit 1; }
    # The archives' CMake files name the headers in the copy: it stays.
    rm -rf "$out/obj"
}

case $cmd in
    fetch) fetch ;;
    build) shift 2; build "$@" ;;
    *) echo "usage: $0 fetch SRC | build SRC OUT [b2 properties...]" >&2; exit 2 ;;
esac
