# Sourced by every script here for what they share: the source tree's
# root, the Debian packages of each kind of build, the job cap, the form of
# the scripts' messages and the fuzz build.
# shellcheck shell=bash disable=SC2034  # the variables are for the scripts that source it

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What a build of the programs needs beside a compiler, and with ours.
build_tools=(cmake make pkg-config libtelnet-dev libsodium-dev)
build_packages=(g++ "${build_tools[@]}")
# The tests add their framework, the end-to-end tests' terminal emulator,
# the tools they run the programs under (a frozen clock, strace), and the
# browser that lays out the web pages (with a font, as a desktop has one).
test_packages=(libgtest-dev libvterm-dev faketime strace binkd chromium fonts-dejavu-core)
# The fuzz targets are built with clang and libFuzzer.
fuzz_packages=(clang-14 libfuzzer-14-dev)

# Builds, test runs and fuzzers use every processor; TRADEWYN_JOBS=N sets
# fewer where the machine is shared.
jobs=${TRADEWYN_JOBS:-$(nproc)}

# A script's messages begin with its name. `say` writes on standard output;
# `step` on standard error, beside a build's own output, or where standard
# output carries the script's result.
script_name=$(basename "$0")
say() { printf '%s: %s\n' "$script_name" "$*"; }
step() { say "$@" >&2; }

# Configures the fuzz targets (clang, with the address and undefined-
# behaviour sanitizers and libFuzzer's coverage) in build/fuzz and builds
# them (line tables only, -g1, as the test builds). Under test.sh's job
# server it takes its slots from there.
build_fuzzers() {
  cmake -S "$root" -B "$root/build/fuzz" -DCMAKE_CXX_COMPILER=clang++-14 -DTRADEWYN_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DTRADEWYN_FUZZ=ON -DTRADEWYN_TESTS=OFF >/dev/null
  if [ -n "${MAKEFLAGS:-}" ]; then
    cmake --build "$root/build/fuzz" --target fuzzers
  else
    cmake --build "$root/build/fuzz" -j"$jobs" --target fuzzers
  fi
}
