#!/usr/bin/env bash
# Builds and runs the benchmarks against the bundled scale emulator (not part of the tests).
# Each benchmark runs its baseline in alternating rounds beside what it measures and reports median ratios.
# ONLY=transport|jni|plu|items|files runs one of them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -d /usr/lib/jvm/java-17-openjdk-amd64 ]; then export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-amd64; fi
build=${BUILD_DIR:-build-bench}
only=${ONLY:-}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPONDERLINK_TESTS=OFF -DPONDERLINK_JAVA=ON >/dev/null
cmake --build "$build" -j4 --target transport_bench plu_load_bench items_json_bench file_transfer_bench \
    ponderlink_bench_jni ponderlink_java scale-emulator >/dev/null
want() { [ -z "$only" ] || [ "$only" = "$1" ]; }
# The driver logs each device's destruction at error level; keep the tables readable (transport_bench
# sends the driver's console records to a file of its own and prints only its tables).
if want transport; then "$build/bench/transport_bench" 2>/dev/null | grep -v -e '~device' -e '^raw '; fi
if want jni; then
    # The JNI benchmark: its own HOME for the log file, the driver's console records to a file there
    # (as a service's standard output would be), the tables on standard error.
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    javac -d "$work/classes" -cp "$build/java/ponderlink.jar" bench/java/bench/*.java
    HOME="$work" java -Xmx1g -Dponderlink.library="$(realpath "$build/bench/libponderlink_bench_jni.so")" \
        -cp "$build/java/ponderlink.jar:$work/classes" bench.JniBench "$build/tools/scale-emulator/scale-emulator" \
        >"$work/console.log"
fi
if want plu; then "$build/bench/plu_load_bench" 2>/dev/null | grep -v '~device'; fi
if want items; then "$build/bench/items_json_bench" 2>/dev/null | grep '^|'; fi
if want files; then "$build/bench/file_transfer_bench"; fi
