// market-day: runs once a day, exactly as the first call would, and the
// first call after it runs none.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "flow/logon.h"
#include "game/random_source.h"
#include "game/record_changes.h"
#include "tests/support/sysop_folder.h"

namespace {

using sysop_testing::GameFolder;

TEST(MarketDayCommand, RunsOnceADay) {
  GameFolder folder;  // the fixture's market date is 01-04-2027; today 01-05-2027
  const auto first = folder.Run({"market-day"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(data::ReadDayFile().lastMarketDate, "01-05-2027");
  const std::string stocks = folder.dir.Read("stock.dat");
  const std::string day = folder.dir.Read("dayfile.dat");

  const auto second = folder.Run({"market-day"});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "today's market day (01-05-2027) has already run; nothing changed\n");
  EXPECT_EQ(folder.dir.Read("stock.dat"), stocks);
  EXPECT_EQ(folder.dir.Read("dayfile.dat"), day);
  EXPECT_EQ(folder.LogLines().size(), 1u);

  // The first call of the day finds the market moved and moves it no more.
  testing_support::TestGame call({"", "", ""});
  call.game.tablesInFiles = true;
  call.door.state.CallerFirstName = "Alice";
  call.door.state.CallerLastName = "Smith";
  flow::LoadAndLogon(call.game);
  EXPECT_TRUE(call.random.seeds.empty());
  EXPECT_EQ(folder.dir.Read("dayfile.dat"), day);
}

TEST(MarketDayCommand, MovesTheMarketAsTheFirstCallWould) {
  GameFolder by_tool;
  by_tool.seed = [&] { return static_cast<std::uint32_t>(by_tool.clock.seconds); };  // the call's
  ASSERT_EQ(by_tool.Run({"market-day"}).status, 0);
  const std::string tool_stocks = by_tool.dir.Read("stock.dat");
  const std::string tool_day = by_tool.dir.Read("dayfile.dat");
  const std::string tool_players = by_tool.dir.Read("trduser.dat");

  GameFolder by_call;
  testing_support::TestGame call({"", "", ""});
  game::GameRandom random;  // the game's own draws, as the tool uses
  game::Game game(call.door, by_call.clock, random);
  call.door.state.CallerFirstName = "Alice";
  call.door.state.CallerLastName = "Smith";
  flow::LoadAndLogon(game);
  game::RecordChanges(game);
  EXPECT_EQ(by_call.dir.Read("stock.dat"), tool_stocks);
  EXPECT_EQ(by_call.dir.Read("dayfile.dat"), tool_day);
  // The call also stamped Alice's call date; the tool only moved the market.
  auto players = data::ReadPlayerFile();
  EXPECT_EQ(players.rows[0].lastCallDate, "01-05-2027");
  players.rows[0].lastCallDate = "01-03-2027";
  EXPECT_EQ(data::PlayerFileText(players), tool_players);
}

// A nightly job runs at the same minute every night: seeded from the time
// of day, two nights at 00:05:00 moved the market alike; from the system's
// random source they draw apart.
TEST(MarketDayCommand, TwoNightsAtTheSameMinuteDrawApart) {
  for (const bool by_time_of_day : {true, false}) {
    std::string moved[2];
    const char* const nights[] = {"01-05-2027", "01-06-2027"};
    for (int n = 0; n < 2; ++n) {
      GameFolder folder;
      folder.clock.date = nights[n];
      folder.clock.seconds = 5 * 60;
      if (by_time_of_day) folder.seed = [] { return std::uint32_t{5 * 60}; };
      ASSERT_EQ(folder.Run({"market-day"}).status, 0);
      moved[n] = folder.dir.Read("stock.dat");
    }
    EXPECT_EQ(moved[0] == moved[1], by_time_of_day);
  }
}

// A system that gives no seed: the market day does not run, and says why.
TEST(MarketDayCommand, NoSeedFromTheSystemChangesNothing) {
  GameFolder folder;
  folder.seed = []() -> std::uint32_t {
    return game::SeedFrom([](void*, std::size_t) -> ssize_t {
      errno = ENOSYS;
      return -1;
    });
  };
  const std::string files = folder.dir.Read("stock.dat") + folder.dir.Read("dayfile.dat");
  const auto result = folder.Run({"market-day"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tradewyn-sysop market-day: the market day cannot run: the system's "
                        "random source gave no seed (getrandom: Function not implemented); "
                        "nothing changed\n");
  EXPECT_EQ(folder.dir.Read("stock.dat") + folder.dir.Read("dayfile.dat"), files);
  EXPECT_TRUE(folder.LogLines().empty());
}

TEST(MarketDayCommand, AMissingNewsFileIsReportedAndNothingChanges) {
  GameFolder folder;
  std::filesystem::remove(folder.dir.path() / "news.dat");
  const std::string day = folder.dir.Read("dayfile.dat");
  const auto result = folder.Run({"market-day"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tradewyn-sysop market-day: the market day cannot run: news.dat: not found; "
                        "the game's data files must be installed in its folder\n");
  EXPECT_EQ(folder.dir.Read("dayfile.dat"), day);
  EXPECT_TRUE(folder.LogLines().empty());
}

}  // namespace
