#!/usr/bin/env bash
# Configures and builds everything into build/ (executables in build/bin).
# BUILD_DIR picks another folder; BUILD_TARGETS builds only those targets (run.sh: the two programs);
# further arguments go to CMake's configure step, whose status lines (what was found, what was left
# out) are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
generator=()
# Ninja for a new folder (a folder keeps the generator it was made with).
[ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
# ccache where it is installed; its cache lives outside the clone, so a developer's next clone reuses it.
# It caches a file compiled with the precompiled header only when told that the header's macros and
# time stamps do not matter (the header is itself checked by its hash).
launcher=()
command -v ccache >/dev/null &&
    launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache")
if ! cmake -S . -B "$dir" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
# The compiler probes are noise; what was found or left out is not.
grep -v -E '^-- (Check|Looking|Performing|Detecting|Configuring done|Generating done|Build files)' "$log" || true
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
