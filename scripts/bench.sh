#!/usr/bin/env bash
# Builds and runs the benchmarks against the bundled scale emulator (not part of the tests).
# Each benchmark runs its baseline in alternating rounds beside what it measures and reports median ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPONDERLINK_TESTS=OFF -DPONDERLINK_JAVA=OFF >/dev/null
cmake --build "$build" --target transport_bench plu_load_bench items_json_bench file_transfer_bench >/dev/null
# The driver logs each device's destruction at error level; keep the tables readable (transport_bench
# sends the driver's console records to a file of its own and prints only its tables).
"$build/bench/transport_bench" 2>/dev/null | grep -v -e '~device' -e '^raw '
"$build/bench/plu_load_bench" 2>/dev/null | grep -v '~device'
"$build/bench/items_json_bench" 2>/dev/null | grep '^|'
"$build/bench/file_transfer_bench"
