#!/usr/bin/env bash
# Builds the 32-bit Linux library in an i386 Debian 12 chroot and runs the C++ and Java tests there
# with Debian's 32-bit OpenJDK 17. Boost is linked from static position-independent archives built
# from Debian's Boost source, so the library needs only the system's C and C++ runtime.
# Run as root (debootstrap, chroot, mounts). The result is left in $I386_DIR/out/libponderlink.so.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
work=$(realpath -m "${I386_DIR:-build-i386}")
root=$work/root
out=$work/out
mkdir -p "$work" "$out"

step() { echo "== i386: $* ($(date +%T))"; }

. scripts/packages.sh
ensure_packages debootstrap bison dpkg-dev xz-utils

mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
mirror=${mirror:-http://deb.debian.org/debian}

if [ ! -x "$root/usr/bin/apt-get" ]; then
    step "debootstrap"
    rm -rf "$root"
    debootstrap --arch=i386 --variant=minbase bookworm "$root" "$mirror" > "$work/debootstrap.log" 2>&1 ||
        { tail -20 "$work/debootstrap.log" >&2; exit 1; }
fi
# The host's mirrors, once: debootstrap's own list would name the first one twice.
if ls /etc/apt/sources.list.d/*.sources > /dev/null 2>&1; then
    cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/"
    rm -f "$root/etc/apt/sources.list"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# debootstrap writes no hosts file; the tests resolve localhost.
[ -f "$root/etc/hosts" ] || printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' > "$root/etc/hosts"

mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" || true; done
}
trap cleanup EXIT
mount_in() {  # mount_in TARGET mount-args...
    local target=$1; shift
    mkdir -p "$target"
    mountpoint -q "$target" || mount "$@" "$target"
    mounted+=("$target")
}
mount_in "$root/proc" -t proc proc
mount_in "$root/dev/shm" -t tmpfs tmpfs
mount_in "$root/dev/pts" -t devpts devpts
mount_in "$root/ponderlink" --bind "$repo"
in_root() { linux32 chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

if [ ! -f "$root/var/lib/ponderlink-deps" ]; then
    step "packages"
    in_root bash -c 'export DEBIAN_FRONTEND=noninteractive; apt-get update -qq &&
        apt-get install -y -qq --no-install-recommends g++ cmake ninja-build libgtest-dev libutfcpp-dev \
            openjdk-17-jdk-headless junit5 binutils > /dev/null' && touch "$root/var/lib/ponderlink-deps"
fi

if [ ! -f "$root/opt/boost/lib/libboost_log.a" ]; then
    step "Boost source"
    bash scripts/boost-static.sh fetch "$root/opt/boost-src"
    step "Boost static PIC archives"
    in_root bash /ponderlink/scripts/boost-static.sh build /opt/boost-src /opt/boost cxxflags=-fPIC cflags=-fPIC
fi

step "configure and build"
in_root bash -c 'set -e
    export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-i386
    cmake -S /ponderlink -B /build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPONDERLINK_BENCH=OFF \
        -DPONDERLINK_STATIC_BOOST=ON -DBoost_DIR=/opt/boost/lib/cmake/Boost-1.74.0 > /build.log
    cmake --build /build >> /build.log' || { tail -60 "$root/build.log" >&2; exit 1; }

step "C++ and Java tests"
status=0
in_root bash -c 'ctest --test-dir /build --output-on-failure -j "$(nproc)"' || status=$?
bash scripts/skipped.sh "$root/build" i386
[ $status -eq 0 ] || exit $status

# A skipped test passes too: make sure the negative-handle test really ran on this 32-bit JVM.
grep -a 'negativeHandlesOnA32BitJvm()' "$root/build/Testing/Temporary/LastTest.log" | grep -q $'\xe2\x9c\x94' ||
    { echo "the 32-bit handle test did not run" >&2; exit 1; }

step "links"
lib=$root/build/src/libponderlink.so
bash scripts/check-links.sh elf "$lib"
cp "$lib" "$out/libponderlink.so"
step "done"
