# Sourced by the tests that run the emulator program: a work folder removed on exit, a failure that
# names its reason, and the emulator started in the background and waited for.
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Waits up to 10 s for "ready" in $work/out; fails naming what came instead.
wait_ready() {
    for _ in $(seq 100); do
        grep -q '^ready$' "$work/out" && return 0
        kill -0 "$pid" 2>/dev/null || fail "$1: the emulator ended before ready: $(cat "$work/out" "$work/err" 2>/dev/null)"
        sleep 0.1
    done
    fail "$1: no ready within 10 s"
}
