#!/usr/bin/env bash
# Cross-builds ponderlink.dll for 64-bit Windows with Debian's mingw-w64 (posix threads) and runs
# every C++ test program under wine64. Boost's compiled libraries are built for that target from
# Debian's Boost source; the compiler's runtime is linked statically, so the DLL imports only
# Windows' own DLLs. No Windows JVM exists here: the Java tests do not run on Windows.
# The result is left in $WINDOWS_DIR/out/ponderlink.dll.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
work=$(realpath -m "${WINDOWS_DIR:-build-windows}")
out=$work/out
mkdir -p "$work" "$out"

step() { echo "== windows: $* ($(date +%T))"; }

. scripts/packages.sh
ensure_packages cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 libgtest-dev openjdk-17-jdk-headless bison dpkg-dev xz-utils
toolchain=$repo/cmake/mingw-w64.cmake
# wine64 lives outside PATH in Debian's package.
export PATH=$PATH:/usr/lib/wine
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Without address randomization, as the toolchain file runs the tests: a randomly placed mapping
# can hold one of wine's fixed addresses, and the program then dies before its main.
wine64=(setarch x86_64 -R wine64)

. scripts/roots.sh
step "Boost archives for mingw"
# The compiler's version in a comment keys the archives to it.
boost_user_config="# $(dpkg-query -W -f='${Package} ${Version}' g++-mingw-w64-x86-64-posix)
"'using gcc : mingw : x86_64-w64-mingw32-g++-posix : <archiver>x86_64-w64-mingw32-ar <ranlib>x86_64-w64-mingw32-ranlib <rc>x86_64-w64-mingw32-windres ;'
boost_archives mingw-x86-64 - toolset=gcc-mingw target-os=windows address-model=64 architecture=x86 threadapi=win32 \
    --layout=system boost.locale.iconv=off boost.locale.winapi=on \
    define=_WIN32_WINNT=0x0601 define=BOOST_USE_WINAPI_VERSION=0x0601 define=BOOST_LOG_WITHOUT_EVENT_LOG \
    cxxflags=-Wa,-mbig-obj

step "GoogleTest for mingw"
make_gtest() {
    cmake -S /usr/src/googletest -B "$1/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$1" -DBUILD_GMOCK=OFF \
        -DCMAKE_EXE_LINKER_FLAGS=-static > "$1/gtest.log"
    cmake --build "$1/build" -j4 --target install >> "$1/gtest.log"
    rm -rf "$1/build"
}
cache_entry gtest-mingw-x86-64 "$(cache_key "$(dpkg-query -W -f='${Version}' libgtest-dev g++-mingw-w64-x86-64-posix)" "$(declare -f make_gtest)")" make_gtest
gtest=$entry

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    step "wine prefix"
    "${wine64[@]}" wineboot -i > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
    wineserver -w
fi
# One wine server for the whole run: every test process starts faster with it up. The first wine
# program also starts wine's own background services, which keep its standard output open: start
# them here, writing nowhere, or each later program's output would never see its end.
wineserver -p
"${wine64[@]}" cmd /c exit < /dev/null > /dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT

step "configure and build"
java_home=${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}
build=$work/build
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DPONDERLINK_JAVA=OFF -DPONDERLINK_BENCH=OFF -DPONDERLINK_STATIC_BOOST=ON \
    -DBoost_DIR="$boost/lib/cmake/Boost-1.74.0" -DGTest_DIR="$gtest/lib/cmake/GTest" \
    -DJNI_INCLUDE_DIRS="$java_home/include" > "$work/build.log"
cmake --build "$build" >> "$work/build.log" || { tail -60 "$work/build.log" >&2; exit 1; }

# Left out under wine, each for a reason the README names:
# - tests that state Linux behaviour: UTF-32 wide text, the ANSI conversion on Linux, "/" in joined
#   paths, ICMP port-unreachable reaching a UDP socket, Linux socket error texts and buffer sizes;
# - UDP to scales on 127.0.0.2 and above: wine 8 never hands a connected UDP socket the reply from
#   those addresses (tests/platform/wine/loopback_replies.c shows it without the library, and runs
#   below); the library connects its UDP sockets so that a closed port fails at once. Scales on one
#   address with distinct ports would not do instead: the result list keys scales by address. The
#   same groups over TCP and kept-open TCP run;
# - locale names: MinGW's C++ library knows only "C", and its C runtime (msvcrt) has no ".UTF8";
# - symbolic links in place of the log folders and files (the guard against them is POSIX's lstat and
#   O_NOFOLLOW; Windows links need rights a test run does not have);
# - the fault matrix and the fuzz corpus replay: a thousand processes of one kept-open scale each,
#   which measure the transport both Linux builds already run them on, not the Windows paths.
not_on_windows=(
    'Str\.' 'ConvertAnsiToUtf8\.' 'WidePathForWindows\.' 'ParamsTest\.RelativePathsArePlacedUnderTheRootFolder'
    'UdpClientThreaded\.PortWithoutScaleFailsAtOnce' 'TcpClientThreaded\.FailedRepliesAreLoggedAndNeverHandedOver'
    'ScaleThatStopsReadingCannotHoldTheSend' 'KeptOpenTcpClientThreaded\.SilentScaleTimesOutAndTheNextRequestReconnects'
    'ResultsTest\.ChangeLocaleIsAllOrNothing' 'ProcessLocale\.SetByEveryDriverObject'
    'FaultMatrix\.' 'FuzzReplay\.'
    'Logger\.LinkedFileIsNeitherWrittenNorChmodded' 'IsALink'
    # UDP to 127.0.0.2 and above:
    'EmulatorScales\.EachScaleHasItsOwnAddressPortAndState' 'EmulatorFaults\.DelayHoldsTheReplyWithoutHoldingOtherScales'
    'EmulatorControl\.FaultsAndCountersActOnTheScale' 'IdentityTest\.SerialNumbersOfOneAndOfSeveralScales'
    'GroupModeWithOneSilentScale/udp' 'RecordBlocksTest\.GroupModeSendsTheBlockToEveryScale'
    'PluExtendedTest\.GroupModeRefusesScalesInDifferentModes' 'PluBasicTest\.GroupCodeModeIsSetOnEveryListedScale'
    'WeightStreamThreaded\.LanguageAndListChangedWhileRunning'
    'WeightStreamOverTransportThreaded\.ReadingsFollowTheWeight/udp'
    'EmulatorControl\.StoppedScaleIsDownUntilRestartedWithItsState' 'ScaleDownTest\.FailsInTheListAndIsServedWhenBack/udp'
)
exclude=$(IFS='|'; echo "${not_on_windows[*]}")

step "wine's UDP replies from 127.0.0.2"
# The reason the UDP group cases stay out, checked on every run: should a wine release deliver the
# reply, this fails and asks for the cases back.
x86_64-w64-mingw32-gcc-posix -O1 -o "$work/loopback_replies.exe" tests/platform/wine/loopback_replies.c -lws2_32
timeout 60 "${wine64[@]}" "$work/loopback_replies.exe" < /dev/null > "$work/loopback_replies.log" 2>&1 || true
cat "$work/loopback_replies.log"
if [ "$(grep -c 'reply arrived' "$work/loopback_replies.log")" != 5 ] ||
    ! grep -q '^udp connected 127.0.0.2: .*no reply' "$work/loopback_replies.log"; then
    echo "wine no longer loses only the connected UDP reply from 127.0.0.2: run the UDP group cases again" >&2
    exit 1
fi

step "C++ tests under wine64"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -E "$exclude" > "$work/ctest.log" 2>&1 ||
    { grep -av '^\[==========\]' "$work/ctest.log" | tail -80 >&2; bash scripts/skipped.sh "$build" windows; bash scripts/failed.sh "$build" windows; exit 1; }
grep -aE 'tests passed|tests failed' "$work/ctest.log"
echo "== left out under wine: ${not_on_windows[*]}"
bash scripts/skipped.sh "$build" windows

step "the Linux emulator serving a Windows test program"
linux_emulator=$(realpath -m "${LINUX64_DIR:-build-linux64}")/out/scale-emulator
[ -x "$linux_emulator" ] || linux_emulator=$repo/build/tools/scale-emulator/scale-emulator
[ -x "$linux_emulator" ] || { echo "no Linux scale-emulator built (run scripts/build-linux64.sh first)" >&2; exit 1; }
rm -f "$work/emulator.in" "$work/emulator.out"
mkfifo "$work/emulator.in"
"$linux_emulator" --scales 1 < "$work/emulator.in" > "$work/emulator.out" 2>&1 &
emulator_pid=$!
exec 7> "$work/emulator.in"  # the emulator runs until its standard input closes
timeout 30 bash -c 'until grep -q "^ready" "$0"; do sleep 0.1; done' "$work/emulator.out" ||
    { cat "$work/emulator.out" >&2; exit 1; }
read -r _ address port < <(grep -m1 '^scale ' "$work/emulator.out")
set +e
PONDERLINK_EXTERNAL_SCALE="$address $port" timeout 120 "${wine64[@]}" "$build/tests/test_platform.exe" \
    --gtest_filter='ExternalScale.*' > "$work/external.log" 2>&1
rc=$?
set -e
exec 7>&-
timeout 10 tail --pid="$emulator_pid" -f /dev/null || kill "$emulator_pid"
grep -E '^\[ *(OK|FAILED|SKIPPED|PASSED) *\]' "$work/external.log" || true
if [ $rc -ne 0 ] || ! grep -q '^\[       OK \] ExternalScale\.' "$work/external.log"; then
    tail -40 "$work/external.log" >&2
    exit 1
fi

step "imports"
bash scripts/check-links.sh dll "$build/src/ponderlink.dll"
cp "$build/src/ponderlink.dll" "$out/ponderlink.dll"
step "done"
