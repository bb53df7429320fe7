#!/usr/bin/env bash
# The demo runs against the emulator program and removes every file it made in the temporary folder.
# usage: demo_leaves_nothing.sh <java> <library> <driver jar> <scale-emulator> <Demo.java>
set -uo pipefail
java=$1 library=$2 jar=$3 emulator=$4 demo=$5
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$work/tmp" "$work/home"
"$emulator" --scales 1 >"$work/emulator.out" 2>/dev/null </dev/null &
pid=$!
for _ in $(seq 100); do
    grep -q '^ready$' "$work/emulator.out" && break
    sleep 0.1
done
read -r _ address port < <(grep '^scale ' "$work/emulator.out") || fail "the emulator did not start"

HOME="$work/home" timeout 120 "$java" -Djava.io.tmpdir="$work/tmp" -Dponderlink.library="$library" -cp "$jar" \
    "$demo" "$address" "$port" >"$work/driver.log" 2>"$work/demo.out"
status=$?
cat "$work/demo.out"
[ "$status" = 0 ] || fail "the demo answered $status"
grep -q "backup saved as" "$work/demo.out" || fail "the demo fetched no backup"
left=$(find "$work/tmp" -mindepth 1)
[ -z "$left" ] || fail "the demo left behind: $left"
echo "the demo left nothing behind"
