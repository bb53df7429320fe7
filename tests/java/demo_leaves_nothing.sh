#!/usr/bin/env bash
# The demo runs against the emulator program and removes every file it made in the temporary folder.
# usage: demo_leaves_nothing.sh <java> <library> <driver jar> <scale-emulator> <Demo.java>
set -uo pipefail
java=$1 library=$2 jar=$3 emulator=$4 demo=$5
source "$(dirname "$0")/../support/emulator_process.sh"

mkdir "$work/tmp" "$work/home"
"$emulator" --scales 1 >"$work/out" 2>"$work/err" </dev/null &
pid=$!
wait_ready "demo"
read -r _ address port < <(grep '^scale ' "$work/out")

HOME="$work/home" timeout 120 "$java" -Djava.io.tmpdir="$work/tmp" -Dponderlink.library="$library" -cp "$jar" \
    "$demo" "$address" "$port" >"$work/driver.log" 2>"$work/demo.out"
status=$?
cat "$work/demo.out"
[ "$status" = 0 ] || fail "the demo answered $status"
grep -q "backup saved as" "$work/demo.out" || fail "the demo fetched no backup"
left=$(find "$work/tmp" -mindepth 1)
[ -z "$left" ] || fail "the demo left behind: $left"
echo "the demo left nothing behind"
