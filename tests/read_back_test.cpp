// What one call writes, the next call reads back the same: a whole call,
// played twice on a world whose files were edited by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/data_files.h"
#include "flow/start_up.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TempDir;
using testing_support::TestGame;

// One call on the fixture's market date (no market day), leaving by "X".
int PlayOnce(const std::string& first, const std::string& last) {
  TestGame t({"", "", "", "", "X"});
  t.game.tablesInFiles = true;
  t.clock.date = "01-04-2027";
  t.door.first_name = first;
  t.door.last_name = last;
  return flow::RunCall(t.game);
}

// Empty last fields of a player row and of a stock row: the first call
// reads them and writes them back; the second must find the files whole.
TEST(ReadBack, EmptyLastFieldsSurviveTwoCalls) {
  TempDir dir;
  dir.CopyFrom(std::filesystem::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
  ASSERT_TRUE(
      dir.Replace("trduser.dat", "300,0,0,0,0,0,0,0,0\r\n", "300,0,0,0,0,0,0,0,,\r\n"));
  ASSERT_TRUE(dir.Replace("stock.dat", "89,88,87,86\r\n", "89,88,87,,\r\n"));
  ASSERT_EQ(PlayOnce("Jane", "Doe"), 0);
  ASSERT_EQ(PlayOnce("Bob", "Jones"), 0);
  ASSERT_EQ(PlayOnce("Jane", "Doe"), 0);
  const data::PlayerTable players = data::ReadPlayerFile();
  ASSERT_EQ(players.playerCount, 3);
  for (const data::Player& player : players.rows)
    if (player.playerName == "Bob Jones") {
      EXPECT_EQ(player.holdings[14], "");
    }
  EXPECT_EQ(data::ReadStockFile()[14].price4DaysAgo, "");
}

}  // namespace
