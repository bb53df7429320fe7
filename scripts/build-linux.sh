#!/usr/bin/env bash
# Builds a shipped Linux library in a Debian 11 (bullseye) root, so that it loads on glibc 2.31 and
# later, and runs the C++ and Java tests there with that root's OpenJDK 17.
#
#   build-linux.sh amd64|i386 WORK
#
# Boost comes from static position-independent archives built from Debian's Boost source in the
# same root, and libstdc++ and libgcc are linked in, so the library needs only the C runtime.
# The root and the archives are kept in the cache (scripts/cache.sh). Run as root (debootstrap,
# chroot, mounts). The results are left in WORK/out.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=$1
work=$(realpath -m "$2")
out=$work/out
mkdir -p "$work" "$out"

step() { echo "== linux $arch: $* ($(date +%T))"; }

. scripts/packages.sh
ensure_packages debootstrap bison dpkg-dev xz-utils util-linux junit5
. scripts/roots.sh

# Bullseye's JUnit (5.3) predates @Timeout: the console launcher comes from the build machine's
# junit5 package, bound into the root. It only runs the tests; nothing of it ships.
junit=/usr/share/java/junit-platform-console-standalone.jar
[ -f "$junit" ] || { echo "no JUnit console launcher: install junit5" >&2; exit 1; }

step "root"
debian_root bullseye "$arch" g++ cmake ninja-build libgtest-dev libutfcpp-dev openjdk-17-jdk-headless binutils
step "Boost archives"
boost_archives "bullseye-$arch" "$root" cxxflags=-fPIC cflags=-fPIC

step "configure and build"
root_binds="$work:/work $junit:$junit"
java_home=/usr/lib/jvm/java-17-openjdk-$arch
in_root "$root" bash -c 'set -e
    export JAVA_HOME=$1
    cmake -S /ponderlink -B /work/build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPONDERLINK_BENCH=OFF \
        -DPONDERLINK_STATIC_BOOST=ON -DPONDERLINK_STATIC_RUNTIME=ON -DBoost_DIR="$2/lib/cmake/Boost-1.74.0" > /work/build.log
    cmake --build /work/build -j4 >> /work/build.log' _ "$java_home" "/cache/${boost##*/}" ||
    { tail -60 "$work/build.log" >&2; exit 1; }

step "C++ and Java tests"
status=0
in_root "$root" bash -c 'cd /work/build && ctest --output-on-failure -j4' || status=$?
stage=$([ "$arch" = i386 ] && echo i386 || echo linux64)
bash scripts/skipped.sh "$work/build" "$stage"
[ $status -eq 0 ] || { bash scripts/failed.sh "$work/build" "$stage"; exit $status; }

if [ "$arch" = i386 ]; then
    # A skipped test passes too: make sure the negative-handle test really ran on this 32-bit JVM.
    grep -a 'negativeHandlesOnA32BitJvm()' "$work/build/Testing/Temporary/LastTest.log" | grep -q $'\xe2\x9c\x94' ||
        { echo "the 32-bit handle test did not run" >&2; exit 1; }
fi

step "links"
bash scripts/check-links.sh elf "$work/build/src/libponderlink.so"
cp "$work/build/src/libponderlink.so" "$out/libponderlink.so"
cp "$work/build/java/ponderlink.jar" "$out/ponderlink-classes.jar"
cp "$work/build/java/ponderlink-sources.jar" "$out/ponderlink-sources.jar"
rm -rf "$out/javadoc" && cp -r "$work/build/java/javadoc" "$out/javadoc"
cp "$work/build/tests/java/ponderlink-tests.jar" "$out/ponderlink-tests.jar"
cp "$work/build/tests/java/ponderlink-without-helper.jar" "$out/ponderlink-without-helper.jar"
cp "$work/build/tools/scale-emulator/scale-emulator" "$out/scale-emulator"
step "done"
