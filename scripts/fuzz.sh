#!/usr/bin/env bash
# Longer fuzzing runs: builds the libFuzzer targets (clang, with the address
# and undefined-behaviour sanitizers) and runs each for SECONDS (default 60),
# up to eight at a time. What a target finds stays in build/fuzz/longer/NAME:
# its growing corpus, a failing input under artifacts/, the full log.
# Usage: bash scripts/fuzz.sh [SECONDS] [TARGET...]   (targets: see tests/fuzz/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
bash "$root/scripts/deps.sh" clang-14 libfuzzer-14-dev cmake make pkg-config libtelnet-dev libsodium-dev
build=$root/build/fuzz
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRADEWYN_FUZZ=ON -DTRADEWYN_TESTS=OFF -DTRADEWYN_WERROR=ON >/dev/null
cmake --build "$build" -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target fuzzers
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in "$root"/tests/fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi
printf '%s\n' "${targets[@]}" | xargs -P 8 -I{} bash "$root/tests/fuzz/run_fuzzer.sh" \
  "$build/tests/fuzz/{}_fuzz" "$seconds" "$root/tests/fuzz/corpus/{}" "$build/longer/{}"
