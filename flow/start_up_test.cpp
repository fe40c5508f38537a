// A whole call that fails at start-up: the failure lines and nothing written.
#include "flow/start_up.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TempDir;
using testing_support::TestGame;

std::vector<std::string> LastLines(const TestGame& t, std::size_t n) {
  std::vector<std::string> all = t.door.AllTexts();
  return {all.end() - static_cast<long>(n), all.end()};
}

TEST(StartUp, MissingStockFileShowsThreeLinesAndWritesNothing) {
  TempDir dir;
  TestGame t({""});
  t.game.tablesInFiles = true;
  EXPECT_EQ(flow::RunCall(t.game), 1);
  EXPECT_EQ(LastLines(t, 3),
            (std::vector<std::string>{"File not found",
                                      "Please notify SysOp: Pgm failure in Main Module of Tradewyn",
                                      "Error #  53in line  1010"}));
  // Nothing but the lock file that every node shares.
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    entries.push_back(entry.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"twy.lck"});
  EXPECT_EQ(t.door.state.ExpectedError, 53);
  EXPECT_EQ(t.door.state.RetryCount, -1);
  EXPECT_EQ(t.door.closes, 1);
}

}  // namespace
