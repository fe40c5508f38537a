// A call in a league member's folder: no market day, the first call after
// a packet seeds the random source, the late market is said in one line,
// and the menu's league entry; twy.ini's [league] is left to the league.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/data_files.h"
#include "flow/logon.h"
#include "flow/main_menu.h"
#include "flow/settings.h"
#include "league/member.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TempDir;
using testing_support::TestGame;

// Checks that a league member's settings, logon, late-market notice and main menu differ from a
// lone board's in just the intended places. The MemberCall tests share one fixture, which applies
// a market packet before each test, and Call then logs a caller on at a chosen date. Scripted
// answers go into each TestGame, and the checks read back the printed texts, the pages, the
// recorded seeds and the bytes of the data files.
TEST(Settings, TheLeagueSectionIsNotTheGamesToReport) {
  TempDir dir;
  dir.Write("twy.ini",
            "credit1 = Sysop\r\n[League]\r\nname = Harbour League\r\nboard = 3\r\n"
            "[title]\r\ncredit2 = Two\r\nboard = 4\r\n");
  std::vector<std::string> log;
  const flow::Settings s =
      flow::LoadSettings("twy.ini", [&](const std::string& event) { log.push_back(event); });
  EXPECT_EQ(s.credits[1], "Two");
  EXPECT_EQ(log, (std::vector<std::string>{"twy.ini line 7: unknown setting \"board\" ignored"}));
}

// Stock and day data are read back from the copied files, so the packet changes little but the
// market date. If the packet is not applied, the ASSERT fails in SetUp and GoogleTest skips the
// test body.
struct MemberCall : ::testing::Test {
  void SetUp() override {
    dir.CopyFrom(std::filesystem::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
    // The league's market of 01-06-2027, applied.
    TestGame tool;
    tool.game.tablesInFiles = true;
    league::MarketPacket packet;
    packet.header = {league::PacketKind::kMarket, "Harbour League", 0, 3, 1, 1};
    packet.stocks = data::ReadStockFile();
    packet.day = data::ReadDayFile();
    packet.day.lastMarketDate = "01-06-2027";
    packet.allotment.fill(1000);
    packet.ranking = {{"Jane Doe", 3, 5000}};
    packet.boards = {{3, "Harbour BBS"}};
    ASSERT_EQ(league::ApplyMarketPacket(tool.game, packet), league::ApplyResult::kApplied);
  }
  // A call by Alice Smith on `date`, logged on as a member.
  void Call(TestGame& t, const std::string& date) {
    t.clock.date = date;
    t.game.tablesInFiles = true;
    t.door.state.CallerFirstName = "Alice";
    t.door.state.CallerLastName = "Smith";
    flow::LoadAndLogonAsMember(t.game);
    flow::NoteMarketNotArrived(t.game);
  }
  TempDir dir;
};

// The file contents are taken after SetUp, so they already include the packet's market, and any
// later difference would come from the call itself. Each TestGame needs two answers: one for the
// pause that ends the logon, one for the notice's pause.
TEST_F(MemberCall, ANewDateRunsNoMarketDayAndTheFirstCallSeeds) {
  const std::string stocks = dir.Read("stock.dat");
  const std::string day = dir.Read("dayfile.dat");
  TestGame first({"", ""});
  first.clock.seconds = 5555;
  Call(first, "01-07-2027");
  EXPECT_EQ(dir.Read("dayfile.dat"), day);
  EXPECT_EQ(dir.Read("stock.dat"), stocks);
  EXPECT_EQ(first.random.seeds, (std::vector<std::uint32_t>{5555}));
  EXPECT_EQ(first.game.Caller().lastCallDate, "01-07-2027");
  EXPECT_TRUE(league::ReadLeagueState().seeded);
  const auto texts = first.door.AllTexts();
  ASSERT_GE(texts.size(), 5u);
  // The last five texts are the three notice lines, a blank and the pause prompt; the size check
  // above keeps end() - 5 inside the vector.
  EXPECT_EQ(std::vector<std::string>(texts.end() - 5, texts.end()),
            (std::vector<std::string>{
                "Today's league market has not arrived yet; the last was that of 01-06-2027.",
                "Until it comes, you trade at that market's prices, and the shares this board",
                "may sell stand as they were then.  Your trades count as usual.", "",
                "Press [ENTER] to continue..."}));

  // A fresh TestGame shares just the files with the first, so an empty seed list shows that the
  // seeded mark was kept in them.
  TestGame second({"", ""});
  Call(second, "01-07-2027");
  EXPECT_TRUE(second.random.seeds.empty());
  EXPECT_EQ(dir.Read("dayfile.dat"), day);
}

// The clock matches the packet's date, so NoteMarketNotArrived returns before printing or pausing,
// and one answer is enough.
TEST_F(MemberCall, TodaysMarketIsNotRemarked) {
  TestGame t({""});
  Call(t, "01-06-2027");
  const auto texts = t.door.AllTexts();
  EXPECT_EQ(texts.back(), "Press [ENTER] to continue...");  // the welcome's, last
  for (const std::string& line : texts) EXPECT_EQ(line.find("not arrived"), std::string::npos);
}

TEST(MarketNotArrived, TheNoticeStaysOneLineWhateverTheDateHolds) {
  TestGame t({""});
  t.game.day.lastMarketDate = "\x1b[2J" + std::string(100, '9');
  flow::NoteMarketNotArrived(t.game);
  const auto texts = t.door.AllTexts();
  ASSERT_GE(texts.size(), 5u);
  const std::string line = texts[texts.size() - 5];
  // The fixed words take 64 columns, the cleaned escape sequence 4 and the nines 100, so with the
  // full stop the line would be 169 long. Cut to 79, it keeps 11 nines.
  EXPECT_EQ(line.size(), 79u);
  EXPECT_EQ(line.rfind("Today's league market has not arrived yet; the last was that of ?[2J999", 0),
            0u);
}

TEST(MainMenu, ALeagueGainsTheStandingsEntryAndItsKey) {
  TempDir dir;
  dir.Write("league.dat", league::LeagueStateText({}));
  TestGame t({"l", ""});
  t.AddCaller("Jane Doe", "100");
  flow::MainMenuPass(t.game, true);
  const auto menu = t.door.pages()[1].Texts();
  // Two heading texts, eleven entries, the league entry, a blank, the exit and the prompt make 17;
  // the lone board below has 16.
  ASSERT_EQ(menu.size(), 17u);
  EXPECT_EQ(menu[12], "[I] Instructions");
  EXPECT_EQ(menu[13], "[L] League Standings");
  EXPECT_EQ(menu[14], "");
  EXPECT_EQ(menu[15], "[X] Exit from TRADEWYN");
  EXPECT_EQ(t.door.LastPage().Texts()[0], "TRADEWYN:  League Standings");

  TestGame instructions({"i", "", "", ""});  // [I] gains the league's page
  instructions.AddCaller("Jane Doe", "100");
  flow::MainMenuPass(instructions.game, true);
  EXPECT_EQ(instructions.door.LastPage().Texts()[0].substr(0, 30), "[L] - This board is in a leagu");
  TestGame lone_instructions({"i", "", ""});
  lone_instructions.AddCaller("Jane Doe", "100");
  flow::MainMenuPass(lone_instructions.game);
  EXPECT_EQ(lone_instructions.door.LastPage().Texts()[0].substr(0, 4), "[5] ");

  // The key is typed as a capital, so it is the missing league flag that rejects it, not its case.
  // No action runs and no further page opens.
  TestGame lone({"L"});  // a lone board has no such entry
  lone.AddCaller("Jane Doe", "100");
  flow::MainMenuPass(lone.game);
  EXPECT_EQ(lone.door.pages().size(), 2u);
  EXPECT_EQ(lone.door.LastPage().Texts().size(), 16u);
}

}  // namespace
