# Sourced by the platform scripts: Debian roots made by debootstrap and kept in the cache
# (scripts/cache.sh), and commands run inside them.
#
#   debian_root SUITE ARCH PACKAGES...   sets $root to a root of SUITE for ARCH with PACKAGES installed
#   in_root ROOT COMMAND...              runs COMMAND in ROOT: the clone at /ponderlink, the cache at
#                                        /cache, each "HOST:INSIDE" of $root_binds bound in, a /tmp of
#                                        its own; i386 roots run under linux32
# Every mount lives in a mount namespace of the command's own, so runs of several clones can share
# one root and nothing stays mounted after the command, however it ends.
. "$(dirname "${BASH_SOURCE[0]}")/cache.sh"

root_mirror() {
    local m
    m=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | grep -v security | head -1)
    echo "${m:-http://deb.debian.org/debian}"
}

make_root() {  # make_root SUITE ARCH PACKAGES... FOLDER (the folder comes last, from cache_entry)
    local suite=$1 arch=$2
    shift 2
    local dir=${*: -1} packages=("${@:1:$#-1}") mirror
    mirror=$(root_mirror)
    debootstrap --arch="$arch" --variant=minbase "$suite" "$dir" "$mirror" > "$dir.debootstrap.log" 2>&1 ||
        { tail -20 "$dir.debootstrap.log" >&2; return 1; }
    rm -f "$dir.debootstrap.log"
    # The release alone: the security archive no longer carries every architecture of an old release.
    echo "deb $mirror $suite main" > "$dir/etc/apt/sources.list"
    # debootstrap writes no hosts file; the tests resolve localhost.
    printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' > "$dir/etc/hosts"
    mkdir -p "$dir/ponderlink" "$dir/cache"
    cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
    in_root "$dir" bash -c 'export DEBIAN_FRONTEND=noninteractive; apt-get update -qq &&
        apt-get install -y -qq --no-install-recommends "$@" > /dev/null && apt-get clean' _ "${packages[@]}"
}

debian_root() {
    local suite=$1 arch=$2
    shift 2
    local key
    key=$(cache_key "$suite" "$arch" "$(root_mirror)" "$@" "$(declare -f make_root)")
    cache_entry "root-$suite-$arch" "$key" make_root "$suite" "$arch" "$@"
    root=$entry
}

in_root() {
    local dir=$1
    shift
    local repo personality=()
    repo=$(realpath "$(dirname "${BASH_SOURCE[0]}")/..")
    # A 32-bit root has the 32-bit loader only; uname -m then says i686 inside it.
    [ -e "$dir/lib64/ld-linux-x86-64.so.2" ] || personality=(linux32)
    cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
    unshare --mount --propagation private -- bash -c '
        set -e
        dir=$1 repo=$2 cache=$3 binds=$4
        shift 4
        mount -t proc proc "$dir/proc"
        mount -t tmpfs tmpfs "$dir/tmp"
        mount -t tmpfs tmpfs "$dir/dev/shm"
        mount -t devpts devpts "$dir/dev/pts"
        mount --bind "$repo" "$dir/ponderlink"
        mount --bind "$cache" "$dir/cache"
        for b in $binds; do
            from=${b%%:*} to=$dir/${b#*:}
            if [ -d "$from" ]; then mkdir -p "$to"; else mkdir -p "$(dirname "$to")"; [ -e "$to" ] || touch "$to"; fi
            mount --bind "$from" "$to"
        done
        exec "$@"' _ "$dir" "$repo" "$PONDERLINK_CACHE" "${root_binds:-}" \
        "${personality[@]}" chroot "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp LANG=C.UTF-8 "$@"
}

# Debian's Boost 1.74 source, unpacked once for every target.
boost_source() {
    local here
    here=$(dirname "${BASH_SOURCE[0]}")
    cache_entry boost-source "$(cache_key "$(cat "$here/boost-static.sh")")" bash "$here/boost-static.sh" fetch
    boost_src=$entry
}

# boost_archives NAME ROOT|- B2-PROPERTIES... : sets $boost to static archives built in ROOT (or here, "-").
# $boost_user_config, when set, is the text of the build engine's user configuration (a toolset).
boost_archives() {
    local name=$1 where=$2
    shift 2
    boost_source
    local here key
    here=$(dirname "${BASH_SOURCE[0]}")
    key=$(cache_key "$boost_src" "$where" "$(cat "$here/boost-static.sh")" "${boost_user_config:-}" "$@")
    cache_entry "boost-$name" "$key" make_boost "$where" "$@"
    boost=$entry
}

make_boost() {  # make_boost ROOT|- B2-PROPERTIES... FOLDER
    local where=$1
    shift
    local dir=${*: -1} props=("${@:1:$#-1}")
    if [ -n "${boost_user_config:-}" ]; then
        echo "$boost_user_config" > "$dir/user-config.jam"
        props+=("--user-config=$dir/user-config.jam")
    fi
    if [ "$where" = - ]; then
        bash "$(dirname "${BASH_SOURCE[0]}")/boost-static.sh" build "$boost_src" "$dir" "${props[@]}"
    else
        in_root "$where" bash /ponderlink/scripts/boost-static.sh build "/cache/${boost_src##*/}" "/cache/${dir##*/}" "${props[@]}"
    fi
}
