#!/usr/bin/env bash
# Formats the C++ sources with the house style (.clang-format); with --check, changes nothing and
# fails, naming the files, when one differs from it.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(find platform scheduler updater guisupport testsupport tests fuzz bench \
    -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ "${1:-}" = "--check" ]; then
    unformatted=()
    for f in "${files[@]}"; do
        "$clang_format" --dry-run --Werror "$f" 2>/dev/null || unformatted+=("$f")
    done
    if [ ${#unformatted[@]} -gt 0 ]; then
        echo "not formatted (scripts/format.sh or cmake --build build --target format):" >&2
        printf '  %s\n' "${unformatted[@]}" >&2
        exit 1
    fi
    exit 0
fi
"$clang_format" -i "${files[@]}"
