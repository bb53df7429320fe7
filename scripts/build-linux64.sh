#!/usr/bin/env bash
# Builds the x86-64 Linux library as it is shipped: a release build linked against static,
# position-independent Boost archives built from Debian's Boost source, so that it needs only the
# system's C and C++ runtime. Runs the C++ and Java tests against it.
# The result is left in $LINUX64_DIR/out/libponderlink.so.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(realpath -m "${LINUX64_DIR:-build-linux64}")
out=$work/out
mkdir -p "$work" "$out"

step() { echo "== linux x86-64: $* ($(date +%T))"; }

bash scripts/install-deps.sh
. scripts/packages.sh
ensure_packages bison dpkg-dev xz-utils
if [ -d /usr/lib/jvm/java-17-openjdk-amd64 ]; then export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-amd64; fi

boost=$work/boost
if [ ! -f "$boost/lib/libboost_log.a" ]; then
    step "Boost source"
    bash scripts/boost-static.sh fetch "$work/boost-src"
    step "Boost static PIC archives"
    bash scripts/boost-static.sh build "$work/boost-src" "$boost" cxxflags=-fPIC cflags=-fPIC
fi

step "configure and build"
build=$work/build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPONDERLINK_BENCH=OFF \
    -DPONDERLINK_STATIC_BOOST=ON -DBoost_DIR="$boost/lib/cmake/Boost-1.74.0" > "$work/build.log"
cmake --build "$build" >> "$work/build.log" || { tail -60 "$work/build.log" >&2; exit 1; }

step "C++ and Java tests"
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=$?
bash scripts/skipped.sh "$build" linux64
[ $status -eq 0 ] || exit $status

step "links"
bash scripts/check-links.sh elf "$build/src/libponderlink.so"
cp "$build/src/libponderlink.so" "$out/libponderlink.so"
cp "$build/java/ponderlink.jar" "$out/ponderlink-classes.jar"
cp "$build/tests/java/ponderlink-tests.jar" "$out/ponderlink-tests.jar"
cp "$build/tools/scale-emulator/scale-emulator" "$out/scale-emulator"
step "done"
