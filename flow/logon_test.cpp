// Loading and logon: known and new callers, the full game, the market day.
#include "flow/logon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "data/data_files.h"
#include "tests/support/commit_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TempDir;
using testing_support::TestGame;

// Runs the logon on data files written into a temporary directory, then checks the tables, the
// captured screen texts and the seeds given to the random source. The text builders feed World,
// which must run before the logon so that there are files to read. Each TestGame sets
// tablesInFiles and the caller's name first, because the logon looks the caller up by that name.
// Today is 01-05-2027 throughout, so the date passed to World decides whether a market day is due.
std::string StockFile() {
  std::string text;
  for (int s = 1; s <= 15; ++s)
    text += "Company " + std::to_string(s) + ",C" + std::to_string(s) +
            ",10000,0,10,10,0,0,10,10,10,10,10\r\n";
  return text;
}

// The date goes on the first line as that of the last market. The starting cash, 5000, stands on a
// line of its own, so a test can swap it by replacing the text together with its line ends.
std::string DayFile(const std::string& date) {
  std::string text = date + "\r\nTop story\r\n 10\r\n10\r\n10\r\n10\r\n10\r\n 0\r\n5000\r\n";
  for (int i = 0; i < 10; ++i) text += "\r\n";
  return text;
}

// Player i gets cash 1000 + i and two shares of the first stock, so a higher number is always
// richer and ranking reverses the file's order. A count of 0 leaves just the header line.
std::string PlayerFile(int count) {
  std::string text = " " + std::to_string(count) + " \r\n";
  for (int i = 1; i <= count; ++i) {
    text += "Player " + std::to_string(i) + "," + std::to_string(1000 + i) + ",12-31-2026";
    for (int s = 1; s <= 15; ++s) text += s == 1 ? ",2" : ",0";
    text += "\r\n";
  }
  return text;
}

struct LogonTest : ::testing::Test {
  TempDir dir;
  // The default date is today's, so no market day is due. news.dat is not written here: a test
  // that passes an earlier date has to supply it.
  void World(int players, const std::string& date = "01-05-2027") {
    dir.Write("stock.dat", StockFile());
    dir.Write("dayfile.dat", DayFile(date));
    dir.Write("trduser.dat", PlayerFile(players));
  }
};

TEST_F(LogonTest, KnownCallerIsWelcomedBackAndStampedWithToday) {
  World(3);
  // The single empty answer serves the pause that ends the welcome.
  TestGame t({""});
  t.game.tablesInFiles = true;
  t.door.state.CallerFirstName = "Player";
  t.door.state.CallerLastName = "2";
  flow::LoadAndLogon(t.game);
  const auto texts = t.door.AllTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "Welcome back, Player.  You last called on 12-31-2026"),
            texts.end());
  EXPECT_EQ(t.game.callerName, "Player 2");
  EXPECT_EQ(t.game.Caller().playerName, "Player 2");
  // The old date is copied out before the row is stamped, so the screen shows 12-31-2026 while the
  // row already holds today.
  EXPECT_EQ(t.game.Caller().lastCallDate, "01-05-2027");
  // Ranked by net worth: cash 1000 + i plus 2 shares at 10.
  EXPECT_EQ(t.game.Row(1).playerName, "Player 3");
  // Net worths of 1023, 1022 and 1021 put Player 2 in the middle, and the caller's row is looked
  // up again after the sort.
  EXPECT_EQ(t.game.callerRow, 2);
  EXPECT_FLOAT_EQ(t.game.NetWorth(1), 1023);
  EXPECT_TRUE(t.random.seeds.empty());  // same date: no market day
}

TEST_F(LogonTest, NewCallerIsEnrolledWithTheStartingCash) {
  World(0);
  TestGame t({""});
  t.game.tablesInFiles = true;
  t.door.state.CallerFirstName = "Solo";
  // With no last name the caller's full name must come out as "Solo", without a trailing space.
  t.door.state.CallerLastName = "";
  flow::LoadAndLogon(t.game);
  EXPECT_EQ(t.game.players.playerCount, 1);
  const data::Player& row = t.game.Row(1);
  EXPECT_EQ(row.playerName, "Solo");
  EXPECT_EQ(row.cash, "5000");
  EXPECT_EQ(row.lastCallDate, "01-05-2027");
  // Index 14 is the last of the fifteen stocks, so this shows that the fill reached the end of the
  // row.
  EXPECT_EQ(row.holdings[14], "0");
  EXPECT_EQ(t.game.NetWorth(1), 5000);
  const auto page = t.door.LastPage().Describe();
  // Takes the seven lines before the page's last one, which belongs to the pause and is left out.
  const std::vector<std::string> tail(page.end() - 8, page.end() - 1);
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "", "{3+}Welcome new user",
                      "{3+}Your sysop has provided you with $5 000.00 to invest wisely.", "",
                      "{3+}New user logon complete...", "", ""}));
}

TEST_F(LogonTest, NamesDifferingInCaseAreDifferentPlayers) {
  World(2);
  TestGame t({""});
  t.game.tablesInFiles = true;
  t.door.state.CallerFirstName = "player";
  t.door.state.CallerLastName = "1";
  flow::LoadAndLogon(t.game);
  // "player 1" matches neither row, so it is enrolled as a third player beside "Player 1".
  EXPECT_EQ(t.game.players.playerCount, 3);
}

TEST_F(LogonTest, HundredthPlayerIsEnrolledAndTheNextIsTurnedAway) {
  // At 99 players there is room for one more; at 100 the count is no longer below the limit and
  // the next caller is refused.
  World(99);
  {
    TestGame t({""});
    t.game.tablesInFiles = true;
    t.door.state.CallerFirstName = "Late";
    flow::LoadAndLogon(t.game);
    EXPECT_EQ(t.game.players.playerCount, 100);
    // Puts the hundred rows in the player file that the second game starts from.
    testing_support::CommitFile(data::kPlayerFile, data::PlayerFileText(t.game.players));
  }
  // No answers are scripted, since the refusal ends the run without a pause.
  TestGame t;
  t.game.tablesInFiles = true;
  t.door.state.CallerFirstName = "Later";
  EXPECT_THROW(
      {
        try {
          // The inner handler checks the exit status and rethrows, so that EXPECT_THROW still sees
          // the exception.
          flow::LoadAndLogon(t.game);
        } catch (const door::ProgramEnd& end) {
          EXPECT_EQ(end.status, 0);
          throw;
        }
      },
      door::ProgramEnd);
  const auto texts = t.door.AllTexts();
  EXPECT_EQ(texts[texts.size() - 2], "No room currently available in the game--consult sysop");
  EXPECT_EQ(texts.back(), "Recording changes...");
  EXPECT_EQ(t.door.closes, 1);
  EXPECT_EQ(t.door.returns, 1);
  // The refused caller must leave no row behind in the file.
  EXPECT_EQ(data::ReadPlayerFile().playerCount, 100);
}

TEST_F(LogonTest, FirstCallOfANewDayRunsTheMarketBeforeTheWelcome) {
  // The file's date is a day behind the clock, which makes a market day due.
  World(1, "01-04-2027");
  std::string news;
  // Each story takes two lines, its text and a pair of numbers.
  for (int k = 1; k <= 90; ++k) news += "Story " + std::to_string(k) + "\r\n0,0\r\n";
  dir.Write("news.dat", news);
  TestGame t({""});
  t.game.tablesInFiles = true;
  t.door.state.CallerFirstName = "Player";
  t.door.state.CallerLastName = "1";
  flow::LoadAndLogon(t.game);
  // The market day seeds the random source once; a logon on the same date leaves the list empty.
  EXPECT_EQ(t.random.seeds.size(), 1u);
  // Read back from disk, so this proves the new date was written and not just set in memory.
  EXPECT_EQ(data::ReadDayFile().lastMarketDate, "01-05-2027");
  const auto texts = t.door.AllTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "Welcome back, Player.  You last called on 12-31-2026"),
            texts.end());
}

// Two blank lines stand between reading the stock and day files and what
// follows them; a failure in the first phase comes straight after what was
// shown before, one from the player file's read on comes after the blank
// lines, and they are shown once however the call reaches them.
TEST_F(LogonTest, BlankLinesStandBeforeEveryFailureFromThePlayerFilesReadOn) {
  const std::string news_of_90 = [] {
    std::string news;
    for (int k = 1; k <= 90; ++k) news += "Story " + std::to_string(k) + "\r\n0,0\r\n";
    return news;
  }();
  // One way to spoil the files: spoil edits them after World has written them, error is the last
  // text expected, and blank_lines counts what was shown before the failure's own lines.
  struct Case {
    const char* what;
    std::function<void(TempDir&)> spoil;
    std::string error;
    int blank_lines;
  } cases[] = {
      {"no stock file", [](TempDir& d) { std::filesystem::remove(d.path() / "stock.dat"); },
       "Error #  53in line  1010", 0},
      {"no day file", [](TempDir& d) { std::filesystem::remove(d.path() / "dayfile.dat"); },
       "Error #  53in line  1020", 0},
      {"no player file", [](TempDir& d) { std::filesystem::remove(d.path() / "trduser.dat"); },
       "Error #  53in line  1030", 2},
      {"starting cash with a comma",
       [](TempDir& d) { d.Replace("dayfile.dat", "\r\n5000\r\n", "\r\n5,000\r\n"); },
       "Error #  65in line  1035", 2},
      {"no news on a market day",
       [](TempDir& d) { d.Replace("dayfile.dat", "01-05-2027", "01-04-2027"); },
       "Error #  53in line  1040", 2},
      {"starting cash with a comma on a market day",
       [&](TempDir& d) {
         d.Replace("dayfile.dat", "01-05-2027", "01-04-2027");
         d.Replace("dayfile.dat", "\r\n5000\r\n", "\r\n5,000\r\n");
         // The news has to be there for the call to get past reading it and reach the check of the
         // starting cash.
         d.Write("news.dat", news_of_90);
       },
       "Error #  65in line  1035", 2},
  };
  for (const Case& c : cases) {
    // Writes the three files afresh, undoing the previous case's damage. With no players the
    // caller is new, so the logon would enrol and has the starting cash to check.
    World(0);
    // World does not touch news.dat, so a copy left by another case would hide the missing-news
    // failure.
    std::filesystem::remove(dir.path() / "news.dat");
    c.spoil(dir);
    TestGame t;
    t.game.tablesInFiles = true;
    t.door.state.CallerFirstName = "Solo";
    EXPECT_THROW(flow::LoadAndLogon(t.game), door::ProgramEnd) << c.what;
    const auto texts = t.door.AllTexts();
    // Guards the end() - 3 below, which would be out of range on a shorter list.
    ASSERT_GE(texts.size(), 3u) << c.what;
    EXPECT_EQ(texts.back(), c.error) << c.what;
    // The last three texts belong to the failure; whatever came before them must be exactly the
    // blank lines, with no other output.
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end() - 3),
              std::vector<std::string>(static_cast<std::size_t>(c.blank_lines), ""))
        << c.what;
  }
}

}  // namespace
