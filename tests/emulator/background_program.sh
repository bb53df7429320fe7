#!/usr/bin/env bash
# The emulator program started the ways a user starts it: in the background with standard input on
# /dev/null it keeps serving until SIGTERM; on a pipe it ends when the pipe closes.
# usage: background_program.sh <scale-emulator>
set -uo pipefail
emulator=$1
source "$(dirname "$0")/../support/emulator_process.sh"

# Waits up to 10 s for the process to end; answers 1 when it still runs.
wait_end() {
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# In the background, standard input on /dev/null.
"$emulator" --scales 1 >"$work/out" 2>"$work/err" </dev/null &
pid=$!
wait_ready "background"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "background: the emulator ended on its own: $(cat "$work/err")"
read -r _ address port < <(grep '^scale ' "$work/out")
exec 3<>"/dev/tcp/$address/$port" || fail "background: the scale at $address:$port refused a connection"
exec 3>&-
kill -TERM "$pid"
wait_end || fail "background: SIGTERM did not end it within 10 s"
pid=

# On a pipe: the end of the pipe ends it.
mkfifo "$work/in"
"$emulator" --scales 1 >"$work/out" 2>"$work/err" <"$work/in" &
pid=$!
exec 4>"$work/in"
wait_ready "pipe"
exec 4>&-
wait_end || fail "pipe: the emulator still served 10 s after its standard input closed"
pid=
echo "both ways behave"
