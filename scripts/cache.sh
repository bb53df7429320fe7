# Sourced by the platform scripts: what is slow to make and changes rarely (Debian roots, Boost
# archives, GoogleTest for mingw) lives in a cache folder outside the clone, so a second run on the
# same machine reuses it. Each entry is named by a key over everything it is made from: a change of
# its package list or recipe makes a new entry (and drops the old one); a fresh machine makes all.
#
#   PONDERLINK_CACHE   the cache folder (default /var/cache/ponderlink-ci)
PONDERLINK_CACHE=$(realpath -m "${PONDERLINK_CACHE:-/var/cache/ponderlink-ci}")

# cache_key TEXT... : a short digest of the texts (file contents are passed in by the caller).
cache_key() { printf '%s\n' "$@" | sha256sum | cut -c1-16; }

# cache_entry NAME KEY MAKER [ARGS...] : sets $entry to the folder of NAME-KEY, running
# "MAKER FOLDER ARGS..." first when it is absent. Runs of other clones wait on the same entry.
cache_entry() {
    local name=$1 key=$2 lock_fd
    shift 2
    entry=$PONDERLINK_CACHE/$name-$key
    mkdir -p "$PONDERLINK_CACHE"
    exec {lock_fd}> "$PONDERLINK_CACHE/$name.lock"
    flock "$lock_fd"
    if [ ! -f "$entry/.complete" ]; then
        local start=$SECONDS
        echo "== cache: making $name-$key"
        rm -rf "$entry"
        mkdir -p "$entry"
        # In a subshell of its own, outside any condition, so that errexit holds inside the maker.
        local rc
        set +e
        ( set -e; "$@" "$entry" )
        rc=$?
        set -e
        if [ $rc -ne 0 ]; then
            flock -u "$lock_fd"
            exec {lock_fd}>&-
            echo "making $name-$key failed" >&2
            return 1
        fi
        # Entries of the same name under another key were made from another recipe.
        local old
        for old in "$PONDERLINK_CACHE/$name"-*; do
            [ "$old" = "$entry" ] || [ ! -d "$old" ] || rm -rf "$old"
        done
        touch "$entry/.complete"
        echo "== cache: made $name-$key in $((SECONDS - start)) s"
    else
        echo "== cache: reusing $name-$key"
    fi
    flock -u "$lock_fd"
    exec {lock_fd}>&-
}
