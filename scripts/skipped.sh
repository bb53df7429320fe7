#!/usr/bin/env bash
# Prints every test a run skipped with the reason it gave, from a ctest log (a build folder's
# Testing/Temporary/LastTest.log, GoogleTest's skips) or a JUnit console log (assumptions that failed).
# Usage: skipped.sh BUILD_DIR | LOG_FILE [STAGE]
set -euo pipefail
log=$1
[ -d "$log" ] && log=$log/Testing/Temporary/LastTest.log
stage=${2:-}
if [ ! -f "$log" ]; then
    echo "== skipped${stage:+ in $stage}: no test log at $log"
    exit 0
fi
sed 's/\x1b\[[0-9;]*m//g' "$log" | awk -v stage="${stage:+ in $stage}" '
    /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); sub(/  #.*/, ""); test = $0; reason = ""; inskip = 0; next }
    / Skipped$/ && /:[0-9]+: Skipped$/ { inskip = 1; reason = ""; next }
    inskip && /^\[  SKIPPED \]/ { inskip = 0; found[test] = reason; order[++n] = test; next }
    inskip && /^\[/ { inskip = 2; next }  # the log records of the test teardown end the reason
    inskip == 1 { reason = reason (reason == "" ? "" : " ") $0; next }
    /Assumption failed: / {
        name = $0; sub(/^[^a-zA-Z_]*/, "", name); sub(/\(\).*/, "()", name)
        why = $0; sub(/.*Assumption failed: /, "", why)
        found[name] = why; order[++n] = name
    }
    END {
        printf "== skipped%s: %d\n", stage, n
        for (i = 1; i <= n; ++i) printf "  %s: %s\n", order[i], (found[order[i]] == "" ? "(no reason given)" : found[order[i]])
    }'
