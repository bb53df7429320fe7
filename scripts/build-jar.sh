#!/usr/bin/env bash
# Puts the driver class and the three libraries built here (stripped) into one ponderlink.jar, then
# compiles the README's Java examples against it (scripts/readme-java.sh) and runs the Java tests with
# nothing but that jar: no ponderlink.library property, no library path.
# Needs the outputs of build-linux64.sh, build-i386.sh and build-windows.sh.
# The jar is left in $DIST_DIR/ponderlink.jar, with ponderlink-sources.jar and the javadoc HTML (javadoc/) beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
linux64=$(realpath -m "${LINUX64_DIR:-build-linux64}")/out
i386=$(realpath -m "${I386_DIR:-build-i386}")/out
windows=$(realpath -m "${WINDOWS_DIR:-build-windows}")/out
dist=$(realpath -m "${DIST_DIR:-build-dist}")
if [ -d /usr/lib/jvm/java-17-openjdk-amd64 ]; then export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-amd64; fi
jdk_bin=${JAVA_HOME:+$JAVA_HOME/bin/}

rm -rf "$dist"
mkdir -p "$dist/native/linux-x86-64" "$dist/native/linux-x86" "$dist/native/windows-x86-64"
strip --strip-unneeded -o "$dist/native/linux-x86-64/libponderlink.so" "$linux64/libponderlink.so"
strip --strip-unneeded -o "$dist/native/linux-x86/libponderlink.so" "$i386/libponderlink.so"
x86_64-w64-mingw32-strip --strip-unneeded -o "$dist/native/windows-x86-64/ponderlink.dll" "$windows/ponderlink.dll"
cp "$linux64/ponderlink-classes.jar" "$dist/ponderlink.jar"
(cd "$dist" && "${jdk_bin}jar" uf ponderlink.jar native)
rm -rf "$dist/native"
cp "$linux64/ponderlink-sources.jar" "$dist/ponderlink-sources.jar"
cp -r "$linux64/javadoc" "$dist/javadoc"
"${jdk_bin}jar" tf "$dist/ponderlink.jar" | grep -E 'native/.+|\.class$'
ls -l "$dist/ponderlink.jar"
(cd "$dist" && "${jdk_bin}jar" xf ponderlink.jar META-INF/MANIFEST.MF)
manifest=$(tr -d '\r' < "$dist/META-INF/MANIFEST.MF")
rm -rf "$dist/META-INF"
echo "$manifest" | grep -E '^(Implementation-Version|Automatic-Module-Name):'
echo "$manifest" | grep -qx 'Automatic-Module-Name: ponderlink' && echo "$manifest" | grep -qE '^Implementation-Version: [0-9]+\.[0-9]+\.[0-9]+$' ||
    { echo "the jar's manifest lacks its version or module name" >&2; exit 1; }

echo "== The README's Java examples compiled against the jar"
bash scripts/readme-java.sh "$dist/ponderlink.jar"

echo "== Java tests with the library from the jar alone"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
junit=/usr/share/java/junit-platform-console-standalone.jar
set +e
HOME=$home "${jdk_bin}java" -Xcheck:jni -Dponderlink.emulator="$linux64/scale-emulator" \
    -Dponderlink.variant.jar="$linux64/ponderlink-without-helper.jar" \
    -jar "$junit" --disable-banner --details=tree --fail-if-no-tests \
    --class-path "$linux64/ponderlink-tests.jar:$dist/ponderlink.jar" \
    --scan-class-path "$linux64/ponderlink-tests.jar" > "$dist/java-tests.log" 2>&1
rc=$?
set -e
cat "$dist/java-tests.log" | grep -v '^\[\(info\|warning\|error\)\]' | grep -E 'tests (successful|failed|found)|WARNING|FATAL|Exception' || true
bash scripts/skipped.sh "$dist/java-tests.log" jar
if [ $rc -ne 0 ] || grep -qE "WARNING in native method|WARNING: JNI|FATAL ERROR in native method|JNI call made with exception pending" "$dist/java-tests.log"; then
    tail -60 "$dist/java-tests.log" >&2
    exit 1
fi
