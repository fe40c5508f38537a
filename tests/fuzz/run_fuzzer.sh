#!/usr/bin/env bash
# Runs one fuzz target for SECONDS on its seed corpus, keeping what it finds
# (new inputs, a failing input) under WORK_DIR, and prints one line of
# figures: runs, new inputs kept, faults.
# Usage: run_fuzzer.sh FUZZER SECONDS SEED_DIR WORK_DIR
set -euo pipefail
fuzzer=$1 seconds=$2 seeds=$3 work=$4
name=$(basename "$fuzzer")
mkdir -p "$work/corpus" "$work/artifacts"
# The targets write their files here; in memory where possible (every data
# file write is synced), and removed whatever way the run ends.
scratch=$(mktemp -d /dev/shm/twy-fuzz-XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
TWY_FUZZ_SCRATCH=$scratch "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=16384 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/corpus" "$seeds" >"$work/log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
kept=$(find "$work/corpus" -type f | wc -l)
faults=$(find "$work/artifacts" -type f | wc -l)
echo "$name: ${runs:-?} runs (at most ${seconds} s), $kept inputs in its corpus, $faults fault inputs, exit $status"
if [ "$status" -ne 0 ]; then
  grep -E 'FUZZ FAULT|ERROR:|SUMMARY:|Test unit written|runtime error' "$work/log" || tail -40 "$work/log"
fi
exit "$status"
