#!/usr/bin/env bash
# Formats every tracked C++ file with the house style (.clang-format), in one clang-format call; with
# --check, changes nothing and fails, naming the files, when one differs from it.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find . -path ./build\* -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print)
if [ "${1:-}" = "--check" ]; then
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    if ! "$clang_format" --dry-run --Werror "${files[@]}" 2>"$log"; then
        echo "not formatted (scripts/format.sh or cmake --build build --target format):" >&2
        grep -oE '^[^:]+\.(cpp|h):' "$log" | sort -u | sed 's/:$//; s/^/  /' >&2
        exit 1
    fi
    exit 0
fi
"$clang_format" -i "${files[@]}"
