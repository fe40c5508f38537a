// What one whole call costs: a caller logs on to the small world (market day
// included), looks at several screens, trades and leaves, recording the
// files. The scripted door keeps the terminal out of the figure; the door
// link's own cost is measured by door_bench.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "flow/start_up.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

const std::vector<std::string> kCall = {
    "",                      // title
    "",                      // welcome back
    "", "",                  // a dividend, if one is paid
    "1", "",                 // financial position
    "3", "",                 // top investors
    "9", "", "1", "2", "5", "", "4",  // buy five of stock 2
    "x"};

void WholeCall(benchmark::State& state) {
  testing_support::TempDir dir;
  const std::filesystem::path world =
      std::filesystem::path(TRADEWYN_SOURCE_DIR) / "tests" / "fixtures" / "small";
  for (auto _ : state) {
    state.PauseTiming();
    dir.CopyFrom(world);
    testing_support::TestGame t(kCall);
    t.game.tablesInFiles = true;
    t.door.first_name = "Alice";
    t.door.last_name = "Smith";
    state.ResumeTiming();
    if (flow::RunCall(t.game) != 0 || t.door.returns != 1) {
      state.SkipWithError("the call did not end through the menu");
      break;
    }
  }
}
BENCHMARK(WholeCall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
