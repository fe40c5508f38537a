// A call of the real program in a league member's folder: the market packet
// applied through the member's own functions, then a caller on the next
// date, who plays on the last market (no market day runs), is told so in
// one line, and opens the league standings from the main menu.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/data_files.h"
#include "league/member.h"
#include "tests/e2e/harness.h"
#include "tests/support/test_game.h"

namespace {

namespace fs = std::filesystem;

// The host's first market for board 3, as the member's tool would apply it.
void ApplyFirstMarket(const fs::path& folder) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  testing_support::TestGame tool;
  tool.game.tablesInFiles = true;
  league::MarketPacket packet;
  packet.header = {league::PacketKind::kMarket, "Harbour League", 0, 3, 1, 1};
  packet.stocks = data::ReadStockFile();
  packet.day = data::ReadDayFile();  // the market of 01-04-2027
  packet.allotment.fill(500);
  packet.ranking = {{"Alice Smith", 3, 9500.25f}, {"Evil\x1b[2JName", 7, 8000}};
  packet.boards = {{3, "Harbour BBS"}, {7, "Far Shore"}};
  const league::ApplyResult result = league::ApplyMarketPacket(tool.game, packet);
  fs::current_path(previous);
  ASSERT_EQ(result, league::ApplyResult::kApplied);
}

TEST(LeagueMember, ACallerOnANewDatePlaysOnTheLastMarketAndSeesTheStandings) {
  e2e::WorldCopy world("small");
  world.Write("twy.ini", "[league]\nname = Harbour League\nboard = 3\nhost = 1:234/5\nhost_key = " +
                             std::string(64, '0') + "\n");
  ApplyFirstMarket(world.path());
  const std::string stocks = world.Read("stock.dat");
  const std::string day = world.Read("dayfile.dat");
  e2e::Run run = e2e::RunIn(world, {"-l", "Alice Smith", "--utf8"});
  run.date = "2027-01-05 10:00:00";  // a lone board would run a market day now
  // Title, welcome back, dividend, top investors; the standings and back.
  const e2e::Result result = e2e::RunPiped(run, "\n\n\n\nl\n\nx\n");
  ASSERT_FALSE(result.timed_out) << result.output;
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(world.Read("dayfile.dat"), day);
  EXPECT_EQ(world.Read("stock.dat"), stocks);
  EXPECT_TRUE(league::ReadLeagueState(world.path() / "league.dat").seeded);

  const std::vector<std::string> screens = e2e::Screens(result.output);
  EXPECT_TRUE(e2e::AnyScreenHas(
      screens, "Today's market has not arrived yet: you trade on that of 01-04-2027."));
  EXPECT_TRUE(e2e::AnyScreenHas(screens, "[L] League Standings"));
  EXPECT_TRUE(e2e::AnyScreenHas(screens, "TRADEWYN:  League Standings"));
  EXPECT_TRUE(e2e::AnyScreenHas(
      screens, " 1. Alice Smith............. Harbour BBS............. $9 500.25"));
  EXPECT_TRUE(e2e::AnyScreenHas(
      screens, " 2. Evil?[2JName............ Far Shore............... $8 000.00"));
  int notices = 0;
  for (const std::string& screen : screens)
    for (std::size_t at = 0; (at = screen.find("has not arrived", at)) != std::string::npos; ++at)
      ++notices;
  EXPECT_EQ(notices, 1);
}

}  // namespace
