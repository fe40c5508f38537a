// What a call does to the data files: lock takes, reads of the three data
// files against reading all three at every take (as a call did before it
// looked at their status), files written and changes made. Counted from
// the real program's system calls (strace) for a scripted call with trades
// on a fresh world, and for a later call that only looks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/e2e/file_traffic.h"
#include "tests/e2e/harness.h"

namespace {

// Enrolment, every report, a purchase and a sale, the instructions.
const char* const kTradingCall =
    "\n\n\n1\n\n2\n5\n\n3\n\n4\n2\n\n8\n\n9\n\n1\n2\n5\n\n2\n2\n2\n\n4\n6\n\nI\n\n\n\n\n\nx\n";
// A caller who comes back and only looks: position, top investors, a
// refused sale.
const char* const kLookingCall = "\n\n\n\n1\n\n3\n\n3\n\n9\n\n2\n1\n5\n\n4\nx\n";

void Report(benchmark::State& state, const e2e::FileTraffic& t) {
  state.counters["lock_takes"] = t.lock_takes;
  state.counters["reads"] = t.reads;
  state.counters["reads_all_each_take"] = 3 * t.lock_takes;
  state.counters["reads_per_take"] = t.lock_takes ? double(t.reads) / t.lock_takes : 0;
  state.counters["files_written"] = t.files_written;
  state.counters["changes"] = t.changes;
}

e2e::Run CallIn(const e2e::WorldCopy& world) {
  e2e::Run run;
  run.args = {"-l", "Carol King", "--ascii"};
  run.dir = world.path();
  return run;
}

std::filesystem::path Place(const char* where) {
  return std::string(where) == "tmpfs" ? std::filesystem::path("/dev/shm")
                                       : std::filesystem::temp_directory_path();
}

void TradingCall(benchmark::State& state, const char* where) {
  for (auto _ : state) {
    e2e::WorldCopy world("small", Place(where));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // files as a board has them
    const auto traffic = e2e::TraceFileTraffic(CallIn(world), kTradingCall);
    if (!traffic || traffic->result.status != 0) {
      state.SkipWithError("strace missing or the call failed");
      return;
    }
    Report(state, *traffic);
  }
}
BENCHMARK_CAPTURE(TradingCall, disk, "disk")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TradingCall, tmpfs, "tmpfs")->Iterations(1)->Unit(benchmark::kMillisecond);

void LookingCall(benchmark::State& state, const char* where) {
  for (auto _ : state) {
    e2e::WorldCopy world("small", Place(where));
    for (int i = 0; i < 2; ++i) e2e::RunPiped(CallIn(world), "\n\n\n\nx\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto traffic = e2e::TraceFileTraffic(CallIn(world), kLookingCall);
    if (!traffic || traffic->result.status != 0) {
      state.SkipWithError("strace missing or the call failed");
      return;
    }
    Report(state, *traffic);
  }
}
BENCHMARK_CAPTURE(LookingCall, disk, "disk")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookingCall, tmpfs, "tmpfs")->Iterations(1)->Unit(benchmark::kMillisecond);

// The time of the looking call itself.
void LookingCallTime(benchmark::State& state, const char* where) {
  e2e::WorldCopy world("small", Place(where));
  for (int i = 0; i < 2; ++i) e2e::RunPiped(CallIn(world), "\n\n\n\nx\n");
  for (auto _ : state) {
    if (e2e::RunPiped(CallIn(world), kLookingCall).status != 0) {
      state.SkipWithError("the call failed");
      return;
    }
  }
}
BENCHMARK_CAPTURE(LookingCallTime, disk, "disk")
    ->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookingCallTime, tmpfs, "tmpfs")
    ->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
