#!/usr/bin/env bash
# Compiles every ```java block of README.md against a driver jar, so that the examples a reader copies
# keep compiling. A block that declares a class (or interface, enum, record) is compiled as the file it
# is; any other block is statements: its leading import lines stay at the top of the file, and the rest
# becomes the body of a method of a class of its own. Nothing else is added, so a block that uses a
# class it does not import fails. Fails naming the README line of each block that does not compile.
# Usage: readme-java.sh JAR [MARKDOWN]
set -euo pipefail
cd "$(dirname "$0")/.."
jar=$(realpath "$1")
readme=${2:-README.md}
if [ -z "${JAVA_HOME:-}" ] && [ -d /usr/lib/jvm/java-17-openjdk-amd64 ]; then export JAVA_HOME=/usr/lib/jvm/java-17-openjdk-amd64; fi
jdk_bin=${JAVA_HOME:+$JAVA_HOME/bin/}
[ -f "$jar" ] || { echo "readme-java: no jar at $jar" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# block<N>.java and block<N>.line (the README line of its fence) for each block.
awk -v dir="$work" '
    !inside && /^[ \t]*```java[ \t]*$/ { inside = 1; n++; indent = $0; sub(/```.*/, "", indent);
                                         fence = NR; print NR > (dir "/block" n ".line"); close(dir "/block" n ".line");
                                         printf "" > (dir "/block" n ".java"); next }
    inside && /^[ \t]*```[ \t]*$/ { inside = 0; close(dir "/block" n ".java"); next }
    inside { line = $0; if (index(line, indent) == 1) line = substr(line, length(indent) + 1); print line >> (dir "/block" n ".java") }
    END { if (inside) { print "readme-java: the block opened at line " fence " is never closed" > "/dev/stderr"; exit 1 } }
' "$readme"

blocks=0
failed=0
for block in "$work"/block*.java; do
    [ -e "$block" ] || break
    blocks=$((blocks + 1))
    base=${block%.java}
    n=${base##*/block}
    line=$(cat "$base.line")
    src=$work/src$n
    mkdir -p "$src" "$work/classes$n"
    if grep -Eq '^[[:space:]]*((public|final|abstract|sealed)[[:space:]]+)*(class|interface|enum|record)[[:space:]]+[A-Za-z_]' "$block"; then
        # A whole file: named after its public type, if it has one.
        name=$(sed -nE 's/^[[:space:]]*public[[:space:]]+((final|abstract|sealed)[[:space:]]+)*(class|interface|enum|record)[[:space:]]+([A-Za-z_][A-Za-z_0-9]*).*/\4/p' "$block" | head -1)
        file=$src/${name:-ReadmeExample$n}.java
        cp "$block" "$file"
    else
        file=$src/ReadmeExample$n.java
        # The imports (and blank lines) before the first statement head the file.
        head_lines=$(awk '/^[[:space:]]*(import[[:space:]].*;)?[[:space:]]*$/ { n = NR; next } { exit } END { print n + 0 }' "$block")
        {
            head -n "$head_lines" "$block"
            echo "class ReadmeExample$n {"
            echo "    static void run() throws Exception {"
            tail -n "+$((head_lines + 1))" "$block"
            echo "    }"
            echo "}"
        } > "$file"
    fi
    if ! "${jdk_bin}javac" -encoding UTF-8 -cp "$jar" -d "$work/classes$n" "$file" > "$work/javac$n.txt" 2>&1; then
        echo "readme-java: the Java block at $readme line $line does not compile against $jar:" >&2
        sed "s|$src/||" "$work/javac$n.txt" >&2
        failed=$((failed + 1))
    fi
done
if [ "$blocks" -eq 0 ]; then
    echo "readme-java: no java block in $readme" >&2
    exit 1
fi
[ "$failed" -eq 0 ] || exit 1
echo "readme-java: every Java block of $readme compiles against $jar"
