#!/bin/sh
# Builds and runs the terminal benchmark: pelikonsti against less, in 80x25 pseudo-terminals, on
# a 786-game catalogue and a tip of 32 767 lines. Usage: bench/run_bench.sh [BUILD_DIR] [OPTIONS]
# (OPTIONS go to terminal_bench; --help lists them). `make bench` runs it on the build directory.
set -eu

build=${1:-build}
[ $# -gt 0 ] && shift

if ! command -v less >/dev/null 2>&1; then
    echo "run_bench.sh: less is not installed (make deps, or apt-get install less)" >&2
    exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$(dirname "$0")/.." -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target terminal_bench -j"$(nproc)"
exec "$build/bench/terminal_bench" "$@"
