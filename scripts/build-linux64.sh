#!/usr/bin/env bash
# The x86-64 Linux library as shipped (see build-linux.sh), left in $LINUX64_DIR/out.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/build-linux.sh amd64 "${LINUX64_DIR:-build-linux64}"
