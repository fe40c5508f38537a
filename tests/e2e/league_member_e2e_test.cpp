// A call of the real program in a league member's folder: the market packet
// applied through the member's own functions, then a caller on the next
// date, who plays on the last market (no market day runs), is told so in
// one line, and opens the league standings from the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
  // Title, welcome back, the late market's notice, top investors; the
  // standings and back.
  const e2e::Result result = e2e::RunPiped(run, "\n\n\n\nl\n\nx\n");
  ASSERT_FALSE(result.timed_out) << result.output;
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(world.Read("dayfile.dat"), day);
  EXPECT_EQ(world.Read("stock.dat"), stocks);
  EXPECT_TRUE(league::ReadLeagueState(world.path() / "league.dat").seeded);

  const std::vector<std::string> screens = e2e::Screens(result.output);
  EXPECT_TRUE(e2e::AnyScreenHas(
      screens, "Today's league market has not arrived yet; the last was that of 01-04-2027."));
  EXPECT_TRUE(e2e::AnyScreenHas(screens, "[L] League Standings"));
  EXPECT_TRUE(e2e::AnyScreenHas(screens, "TRADEWYN:  League Standings"));
  EXPECT_TRUE(e2e::AnyScreenHas(
      screens, " 1. Alice Smith............. Harbour BBS............. $9 500.25"));
  EXPECT_TRUE(e2e::AnyScreenHas(
      screens, " 2. Evil?[2JName............ Far Shore............... $8 000.00"));
  int notices = 0;  // the notice's first line, once
  for (const std::string& screen : screens)
    for (std::size_t at = 0; (at = screen.find("has not arrived", at)) != std::string::npos; ++at)
      ++notices;
  EXPECT_EQ(notices, 1);
}

// The notice is on the screen the caller is left on after the welcome,
// waiting for Enter; the top investors come only after it.
TEST(LeagueMember, TheLateMarketNoticeWaitsForTheCaller) {
  e2e::WorldCopy world("small");
  world.Write("twy.ini", "[league]\nname = Harbour League\nboard = 3\nhost = 1:234/5\nhost_key = " +
                             std::string(64, '0') + "\n");
  ApplyFirstMarket(world.path());
  e2e::PtySession caller(e2e::RunIn(world, {"-l", "Alice Smith", "--utf8"}));
  ASSERT_TRUE(caller.WaitFor("Press [ENTER] to continue...")) << caller.screen().Text();
  caller.Send("\r");  // the title's pause
  ASSERT_TRUE(caller.WaitFor("Let's make some money...")) << caller.screen().Text();
  caller.Send("\r");
  caller.WaitFor("today's notice never says this", std::chrono::milliseconds(700));
  const std::vector<std::string> rows = caller.screen().Rows();
  const std::string shown = caller.screen().Text();
  EXPECT_TRUE(caller.screen().Contains(
      "Today's league market has not arrived yet; the last was that of 01-04-2027."))
      << shown;
  EXPECT_TRUE(caller.screen().Contains(
      "Until it comes, you trade at that market's prices, and the shares this board"))
      << shown;
  EXPECT_TRUE(caller.screen().Contains(
      "may sell stand as they were then.  Your trades count as usual."))
      << shown;
  EXPECT_FALSE(caller.screen().Contains("Top investors are...")) << shown;
  ASSERT_FALSE(rows.empty());
  const auto last = std::find_if(rows.rbegin(), rows.rend(), [](const std::string& r) {
    return !r.empty();
  });
  ASSERT_NE(last, rows.rend());
  EXPECT_EQ(*last, "Press [ENTER] to continue...") << shown;
  for (const std::string& row : rows) EXPECT_LE(row.size(), 80u) << row;
  caller.Send("\r");
  EXPECT_TRUE(caller.WaitFor("Top investors are...")) << caller.screen().Text();
  caller.Send("\rx\r");
  EXPECT_EQ(caller.Wait(), 0);
}

}  // namespace
