#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# Extra arguments go to CMake; BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -d /usr/lib/jvm/java-17-openjdk-amd64 ]; then export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-amd64; fi
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build"
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" ${CTEST_ARGS:-} || status=$?
bash scripts/skipped.sh "$build"
[ $status -eq 0 ] || bash scripts/failed.sh "$build"
exit $status
