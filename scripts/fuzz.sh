#!/usr/bin/env bash
# Longer fuzzing runs: builds the libFuzzer targets (clang, with the address
# and undefined-behaviour sanitizers) and runs each for SECONDS (default 60),
# up to eight at a time. What a target finds stays in build/fuzz/longer/NAME:
# its growing corpus, a failing input under artifacts/, the full log.
# Usage: bash scripts/fuzz.sh [SECONDS] [TARGET...]   (targets: see tests/fuzz/)
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
seconds=${1:-60}
shift || true
bash "$root/scripts/deps.sh" "${fuzz_packages[@]}" "${build_tools[@]}"
build_fuzzers
build=$root/build/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in "$root"/tests/fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi
printf '%s\n' "${targets[@]}" | xargs -P "$((jobs < 8 ? jobs : 8))" -I{} bash "$root/tests/fuzz/run_fuzzer.sh" \
  "$build/tests/fuzz/{}_fuzz" "$seconds" "$root/tests/fuzz/corpus/{}" "$build/longer/{}"
