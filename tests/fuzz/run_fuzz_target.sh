#!/bin/sh
# Runs one fuzz target over its seed corpus, then fuzzes it for SECONDS more, with the tokens of
# SEED_DIR.dict where there is one. What it finds that reaches new code is kept in WORK/corpus,
# so each run starts from what the last ones found (the seeds in the tree stay as they are); an
# input that fails is saved in WORK/findings and the run fails. Further arguments go to
# libFuzzer.
# Usage: run_fuzz_target.sh BINARY SEED_DIR WORK_DIR SECONDS [libFuzzer options...]
set -eu
if [ $# -lt 4 ]; then
    echo "usage: $0 BINARY SEED_DIR WORK_DIR SECONDS [libFuzzer options...]" >&2
    exit 2
fi
binary=$1
seeds=$2
work=$3
seconds=$4
shift 4
mkdir -p "$work/corpus" "$work/findings"
if [ -f "$seeds.dict" ]; then
    set -- -dict="$seeds.dict" "$@"
fi
exec "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$@" "$work/corpus" "$seeds"
