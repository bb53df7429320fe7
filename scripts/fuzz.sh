#!/usr/bin/env bash
# Builds the reply fuzzers with clang under AddressSanitizer and UndefinedBehaviorSanitizer and runs each
# for a bounded time (FUZZ_SECONDS each, default 20) from the seed corpus in fuzz/corpus. A crash fails the
# run and leaves its input in the build folder's artifacts: add it to fuzz/regressions/<target>/, where
# test_faults replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh clang libclang-rt-14-dev

build=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPONDERLINK_SANITIZE=address,undefined -DPONDERLINK_FUZZ=ON \
  -DPONDERLINK_TESTS=OFF -DPONDERLINK_JAVA=OFF -DPONDERLINK_BENCH=OFF
# Only the fuzzers: the JNI library cannot link clang's sanitizer runtimes into a shared object.
targets=()
for corpus in fuzz/corpus/*/; do targets+=("fuzz_$(basename "$corpus")"); done
cmake --build "$build" --target "${targets[@]}"
mkdir -p "$build/artifacts"
for corpus in fuzz/corpus/*/; do
  target=$(basename "$corpus")
  work=$(mktemp -d)
  echo "fuzzing $target for ${seconds}s"
  # New inputs go to a scratch folder: the corpus in the repository stays as it was written.
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "$work" "$corpus" 2>&1 | { grep -v '^#[0-9]' || true; } || {
    rm -rf "$work"
    echo "fuzz_$target failed: see $build/artifacts" >&2
    exit 1
  }
  rm -rf "$work"
done
