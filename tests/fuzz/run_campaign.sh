#!/bin/sh
# A fuzzing campaign: every fuzz target, or the ones named, at the same time and at low
# priority, each for SECONDS, starting from the corpus that earlier runs and the tests left in
# the build directory and from the seeds in the tree. Prints each target's executions, the new
# inputs it kept and the failing inputs it found; fails if any target failed.
# Usage: run_campaign.sh BUILD_DIR SECONDS [TARGET...]
set -eu
if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
binaries=$build/fuzz/tests/fuzz
if [ $# -eq 0 ]; then
    for source in "$here"/*_fuzz.cpp; do
        name=$(basename "$source" _fuzz.cpp)
        set -- "$@" "$name"
    done
fi
for name in "$@"; do
    if [ ! -x "$binaries/fuzz_$name" ]; then
        echo "no fuzz target $binaries/fuzz_$name (is clang++ installed? run make build)" >&2
        exit 2
    fi
done

started=$build/tests/fuzz/.campaign-start
mkdir -p "$build/tests/fuzz"
touch "$started"
for name in "$@"; do
    work=$build/tests/fuzz/$name
    mkdir -p "$work"
    nice -n 10 "$here/run_fuzz_target.sh" "$binaries/fuzz_$name" "$here/corpus/$name" "$work" \
        "$seconds" >"$work/campaign.log" 2>&1 &
done
wait
failed=0
printf '%-16s %12s %11s %9s  %s\n' target executions new-inputs findings log
for name in "$@"; do
    work=$build/tests/fuzz/$name
    log=$work/campaign.log
    executions=$(sed -n 's/^stat::number_of_executed_units: //p' "$log")
    kept=$(sed -n 's/^stat::new_units_added: //p' "$log")
    found=$(find "$work/findings" -type f -newer "$started" | wc -l)
    printf '%-16s %12s %11s %9s  %s\n' "$name" "${executions:-?}" "${kept:-?}" "$found" "$log"
    if [ "$found" -ne 0 ] || ! grep -q '^stat::number_of_executed_units' "$log"; then
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "failing inputs are in $build/tests/fuzz/TARGET/findings; see the logs" >&2
fi
exit "$failed"
