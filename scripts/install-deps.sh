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
  locales
  "$@"
)
. "$(dirname "$0")/packages.sh"
ensure_packages "${packages[@]}"

# The items document must not change under a decimal-comma locale: its test needs de_DE.UTF-8 built.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "locale de_DE.UTF-8 missing (run as root to generate it)" >&2
    else
        if grep -q '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
            sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        elif ! grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
            echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
        fi
        locale-gen > /dev/null
    fi
fi
