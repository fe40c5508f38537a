// The league standings screen: every row within the screen, names from
// other boards cleaned, and a league.dat that cannot be read said in a line.
#include "league/standings.h"

#include <gtest/gtest.h>

#include "league/member.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TempDir;
using testing_support::TestGame;

// Exercises the standings screen end to end: a league state is written as league.dat, the screen
// is run on a test game with scripted input, and the last page is compared line by line. The state
// always names boards 3 and 7 only, so an investor on another board gets the numbered fallback.
// The file must be written before the screen is shown, and each showing uses one scripted input
// for its pause.
void WriteState(const TempDir& dir, std::vector<league::RankedInvestor> ranking) {
  league::LeagueState state;
  state.ranking = std::move(ranking);
  state.boards = {{3, "Harbour BBS"}, {7, "A board with a very long name!"}};
  dir.Write("league.dat", league::LeagueStateText(state));
}

// The four investors each take a different path: a plain row, an escape character with an overlong
// board name, an unlisted board with zero worth, and an amount near the top of the float range.
TEST(LeagueStandings, ShowsRankPlayerBoardAndNetWorthInTheMenusStyle) {
  TempDir dir;
  WriteState(dir, {{"Jane Doe", 3, 123456.5f},
                   {"Esc\x1b[2JHacker", 7, 99.25f},
                   {"Orphan", 9, 0},
                   {"Rich", 3, 3e38f}});
  TestGame t({""});
  league::ShowLeagueStandings(t.game);
  const std::vector<std::string> screen = t.door.LastPage().Describe();
  // Two heading lines, four rows, a blank line and the pause prompt make 8.
  ASSERT_EQ(screen.size(), 8u);
  EXPECT_EQ(screen[0], "{4}TRADEWYN:  {1/7}League Standings");
  EXPECT_EQ(screen[1], "{4}-----------------  ================");
  EXPECT_EQ(screen[2], "{2} 1. Jane Doe................ Harbour BBS............. $123 456.50");
  EXPECT_EQ(screen[3], "{2} 2. Esc?[2JHacker........... A board with a very long $99.25");
  EXPECT_EQ(screen[4], "{2} 3. Orphan.................. Board 9................. $0.00");
  EXPECT_EQ(screen[6], "");
  EXPECT_EQ(screen[7], "{1k}Press [ENTER] to continue...<>");
  // A net worth too long for the columns takes their room, never the screen's.
  const std::string rich = t.door.LastPage().Texts()[5];
  // The shrunken name column must still hold the start of the name.
  EXPECT_EQ(rich.rfind(" 4. Rich", 0), 0u) << rich;
  EXPECT_LE(rich.size(), 79u);
  EXPECT_NE(rich.find("$3000000000"), std::string::npos) << "[" << rich << "]";
}

// The page must hold the heading, all rows, the blank line and the prompt: 2 + 20 + 2 = 24 lines.
TEST(LeagueStandings, TwentyInvestorsFitOneScreen) {
  TempDir dir;
  std::vector<league::RankedInvestor> ranking;
  // "Player " is 7 characters, so 7 + 1 + 32 and 7 + 2 + 31 both give 40, well past the
  // 24-character column.
  for (int i = 1; i <= league::kRankingSize; ++i)
    // As long as a name can be (40), with the widest amounts.
    ranking.push_back({"Player " + std::to_string(i) + std::string(i < 10 ? 32 : 31, 'x'), i,
                       1e6f * i});
  WriteState(dir, ranking);
  TestGame t({""});
  league::ShowLeagueStandings(t.game);
  const auto texts = t.door.LastPage().Texts();
  EXPECT_LE(texts.size(), 24u);
  // Stops the test before texts[21], the twentieth row after two heading lines, could be read out
  // of range.
  ASSERT_GE(texts.size(), 22u);
  EXPECT_EQ(texts[21].substr(0, 4), "20. ");
  for (const std::string& line : texts) EXPECT_LE(line.size(), 79u) << line;
}

// Both cases put their message at index 2, right below the heading, where the first row would
// stand.
TEST(LeagueStandings, NoRankingOrADamagedFileIsSaidInOneLine) {
  TempDir dir;
  WriteState(dir, {});
  // Two empty inputs, one for the pause of each showing.
  TestGame t({"", ""});
  league::ShowLeagueStandings(t.game);
  EXPECT_EQ(t.door.LastPage().Texts()[2],
            "No league standings yet: they come with the league's next market.");
  // The same game shows the screen again, so this also proves that the file is reread and the
  // earlier state is not kept.
  dir.Write("league.dat", "damaged");
  league::ShowLeagueStandings(t.game);
  EXPECT_EQ(t.door.LastPage().Texts()[2],
            "The league standings cannot be shown just now; your sysop has been told.");
  // Heading (2), message, blank line and prompt: no ranking row or second message slips in.
  EXPECT_EQ(t.door.LastPage().Texts().size(), 5u);
}

}  // namespace
