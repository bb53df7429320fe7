#!/usr/bin/env bash
# The 32-bit Linux library as shipped (see build-linux.sh), left in $I386_DIR/out; its Java tests
# run on Debian's 32-bit OpenJDK 17.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/build-linux.sh i386 "${I386_DIR:-build-i386}"
