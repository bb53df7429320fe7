#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the demo need and this machine lacks,
# and the packages named as arguments (a stage that needs more, such as the fuzzers' clang).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libboost1.74-dev libboost-log1.74-dev libboost-locale1.74-dev libboost-system1.74-dev
  libboost-thread1.74-dev libboost-filesystem1.74-dev libboost-date-time1.74-dev
  libutfcpp-dev libgtest-dev
  openjdk-17-jdk-headless junit5
  "$@"
)
. "$(dirname "$0")/packages.sh"
ensure_packages "${packages[@]}"
