#!/usr/bin/env bash
# Builds the library, starts the bundled scale emulator on loopback and runs the Java demo against it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -d /usr/lib/jvm/java-17-openjdk-amd64 ]; then export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-amd64; fi
java="${JAVA_HOME:+$JAVA_HOME/bin/}java"
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target ponderlink scale-emulator ponderlink_java >/dev/null

coproc EMULATOR { exec "$build/tools/scale-emulator/scale-emulator" --scales 1; }
trap 'exec {EMULATOR[1]}>&-; wait "$EMULATOR_PID" 2>/dev/null || true' EXIT
address="" port=""
while read -r -t 10 word a p <&"${EMULATOR[0]}"; do
  case "$word" in
    scale) address=$a port=$p ;;
    ready) break ;;
  esac
done
[ -n "$address" ] || { echo "the scale emulator did not start" >&2; exit 1; }
echo "scale emulator: $address port $port"

# The library logs every record to standard output: keep those in a file, show the demo's report.
log="$build/demo-driver-log.txt"
"$java" -Dponderlink.library="$PWD/$build/src/libponderlink.so" -cp "$build/java/ponderlink.jar" \
  examples/Demo.java "$address" "$port" 2>&1 >"$log"
echo "driver log: $log"
