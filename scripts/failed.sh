#!/usr/bin/env bash
# Prints what each failed test said, from a ctest log (a build folder's
# Testing/Temporary/LastTest.log): its assertions and messages, without the library's log records.
# Stages call it last, so that the end of a red run's output names the failure and its cause.
# Usage: failed.sh BUILD_DIR | LOG_FILE [STAGE]
set -euo pipefail
log=$1
[ -d "$log" ] && log=$log/Testing/Temporary/LastTest.log
stage=${2:-}
[ -f "$log" ] || { echo "== failed${stage:+ in $stage}: no test log at $log"; exit 0; }
sed 's/\x1b\[[0-9;]*m//g; s/\r$//' "$log" | awk -v stage="${stage:+ in $stage}" '
    /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); sub(/  #.*/, ""); test = $0; kept = ""; lines = 0; out = 0; next }
    /^Output:$/ { out = 1; next }
    /^<end of output>$/ { out = 0; next }
    out && /^(\[20|\[==|\[--|-+$|Running main|Note: Google Test filter|path to log file|$)/ { next }
    out && lines < 40 { kept = kept "    " $0 "\n"; ++lines; next }
    /^Test (Failed|Not Run)/ { failed[++n] = test; said[n] = kept }
    END {
        printf "== failed%s: %d\n", stage, n
        for (i = 1; i <= n; ++i) printf "  %s\n%s", failed[i], (said[i] == "" ? "    (no output: a time-out or a crash)\n" : said[i])
    }'
