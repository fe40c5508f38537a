// Several market days on a world of our own, call after call: after every
// call the three files the game writes must match, byte for byte, the files
// worked out apart from the game (tests/model/call_model.py derived them
// once; see tests/fixtures/README.md). Prices, trends, the index, splits,
// folds and dividends carry the last digits of their precision, so any step
// taken at the wrong precision shows here.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;

struct ScheduledCall {
  std::string when;  // the frozen clock, "YYYY-MM-DD HH:MM:SS"
  std::string name;
};

std::vector<ScheduledCall> Schedule(const fs::path& fixture) {
  std::ifstream in(fixture / "calls.txt");
  std::vector<ScheduledCall> calls;
  for (std::string line; std::getline(in, line);) {
    const std::size_t comma = line.find(',');
    if (comma != std::string::npos) calls.push_back({line.substr(0, comma), line.substr(comma + 1)});
  }
  return calls;
}

class MarketDays : public ::testing::TestWithParam<const char*> {};

TEST_P(MarketDays, EveryCallLeavesTheWorkedFiles) {
  const fs::path fixture = e2e::WorldSource("precision");
  const std::vector<ScheduledCall> calls = Schedule(fixture);
  ASSERT_EQ(calls.size(), 6u);
  e2e::WorldCopy world("precision/world");
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    const ScheduledCall& call = calls[n - 1];
    e2e::Run run = e2e::RunIn(world, {"-l", call.name}, GetParam());
    run.date = call.when;
    // Enter at the title, the welcome, a dividend and the top investors;
    // spare ones only redraw the menu.
    const e2e::Result result = e2e::RunPiped(run, "\n\n\n\n\n\nx\n");
    ASSERT_FALSE(result.timed_out) << "call " << n;
    ASSERT_EQ(result.status, 0) << "call " << n << ": " << result.errors;
    const fs::path expected = fixture / ("after-call-" + std::to_string(n));
    for (const char* file : {"stock.dat", "trduser.dat", "dayfile.dat"})
      EXPECT_EQ(world.Read(file), e2e::ReadFile(expected / file)) << "call " << n << ", " << file;
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, MarketDays, ::testing::Values(e2e::kProgram5, e2e::kProgram6),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.index == 0 ? "tradewyn5" : "tradewyn6");
                         });

}  // namespace
