// The league standings screen: as of which day, every row within the
// screen, names from other boards cleaned, the boards standing apart named
// with why, and a league.dat that cannot be read said in a line.
#include "league/standings.h"

#include <gtest/gtest.h>

#include "league/member.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TempDir;
using testing_support::TestGame;

void WriteState(const TempDir& dir, std::vector<league::RankedInvestor> ranking,
                std::vector<league::BoardStanding> standings = {}) {
  league::LeagueState state;
  state.appliedDay = 5;
  state.appliedSequence = 12;
  state.ranking = std::move(ranking);
  state.boards = {{3, "Harbour BBS"}, {7, "A board with a very long name!"}, {8, "Far\x1b[31mShore"}};
  state.standings = std::move(standings);
  dir.Write("league.dat", league::LeagueStateText(state));
}

// A call on a member whose market is that of 01-07-2027.
struct OnMember : TestGame {
  explicit OnMember(std::vector<std::string> keys) : TestGame(std::move(keys)) {
    game.day.lastMarketDate = "01-07-2027";
  }
};

TEST(LeagueStandings, ShowsRankPlayerBoardAndNetWorthInTheMenusStyle) {
  TempDir dir;
  WriteState(dir, {{"Jane Doe", 3, 123456.5f},
                   {"Esc\x1b[2JHacker", 7, 99.25f},
                   {"Orphan", 9, 0},
                   {"Rich", 3, 3e38f}});
  OnMember t({""});
  league::ShowLeagueStandings(t.game);
  const std::vector<std::string> screen = t.door.LastPage().Describe();
  ASSERT_EQ(screen.size(), 9u);
  EXPECT_EQ(screen[0], "{4}TRADEWYN:  {1/7}League Standings");
  EXPECT_EQ(screen[1], "{4}-----------------  ================");
  EXPECT_EQ(screen[2], "{3+}As of league day 5, the market of 01-07-2027:");
  EXPECT_EQ(screen[3], "{2} 1. Jane Doe................ Harbour BBS............. $123 456.50");
  EXPECT_EQ(screen[4], "{2} 2. Esc?[2JHacker........... A board with a very long $99.25");
  EXPECT_EQ(screen[5], "{2} 3. Orphan.................. Board 9................. $0.00");
  EXPECT_EQ(screen[7], "");
  EXPECT_EQ(screen[8], "{1k}Press [ENTER] to continue...<>");
  // A net worth too long for the columns takes their room, never the screen's.
  const std::string rich = t.door.LastPage().Texts()[6];
  EXPECT_EQ(rich.rfind(" 4. Rich", 0), 0u) << rich;
  EXPECT_LE(rich.size(), 79u);
  EXPECT_NE(rich.find("$3000000000"), std::string::npos) << "[" << rich << "]";
  // The room left is shared evenly, the odd column to the board's.
  EXPECT_EQ(rich, " 4. Rich......... Harbour BBS... $300000000000000021202839048956 401 753 784.32");
}

TEST(LeagueStandings, TwentyInvestorsFitOneScreen) {
  TempDir dir;
  std::vector<league::RankedInvestor> ranking;
  for (int i = 1; i <= league::kRankingSize; ++i)
    // As long as a name can be (40), with the widest amounts.
    ranking.push_back({"Player " + std::to_string(i) + std::string(i < 10 ? 32 : 31, 'x'), i,
                       1e6f * i});
  WriteState(dir, ranking);
  OnMember t({""});
  league::ShowLeagueStandings(t.game);
  ASSERT_EQ(t.door.pages().size(), 2u);  // what came before the screen, and the screen
  const auto texts = t.door.LastPage().Texts();
  ASSERT_EQ(texts.size(), 24u);
  EXPECT_EQ(texts[2], "As of league day 5, the market of 01-07-2027:");
  // Ranks below 10 stand under the tens' digit.
  EXPECT_EQ(texts[11].substr(0, 4), " 9. ");
  EXPECT_EQ(texts[12].substr(0, 4), "10. ");
  EXPECT_EQ(texts[22].substr(0, 4), "20. ");
  EXPECT_EQ(texts[23], "Press [ENTER] to continue...");
  for (const std::string& line : texts) EXPECT_LE(line.size(), 79u) << line;
}

// Each board the ranking lacks or shows from an older report is named with
// why, after the ranking; what does not fit goes on a page of its own.
TEST(LeagueStandings, BoardsStandingApartAreNamedWithWhy) {
  TempDir dir;
  WriteState(dir, {{"Jane Doe", 3, 5000}},
             {{3, league::StandingKind::kStale, "01-05-2027"},
              {7, league::StandingKind::kNotInMarket, ""},
              {8, league::StandingKind::kLeft, ""},
              {9, league::StandingKind::kNoReport, ""},
              {10, league::StandingKind::kStale, "\x1b[2J"}});
  OnMember t({""});
  league::ShowLeagueStandings(t.game);
  EXPECT_EQ(t.door.LastPage().Texts(),
            (std::vector<std::string>{
                "TRADEWYN:  League Standings", "-----------------  ================",
                "As of league day 5, the market of 01-07-2027:",
                " 1. Jane Doe................ Harbour BBS............. $5 000.00", "",
                "Harbour BBS............. no report since 01-05-2027: players as they were then",
                "A board with a very long not yet in the market: no players shown",
                "Far?[31mShore........... left the league: no players shown",
                "Board 9................. no report yet: no players shown",
                "Board 10................ no report since ?[2J: players as they were then", "",
                "Press [ENTER] to continue..."}));

  std::vector<league::RankedInvestor> ranking;
  for (int i = 1; i <= league::kRankingSize; ++i) ranking.push_back({"P" + std::to_string(i), 3, 100});
  WriteState(dir, ranking, {{7, league::StandingKind::kNotInMarket, ""}});
  OnMember full({"", ""});
  league::ShowLeagueStandings(full.game);
  ASSERT_EQ(full.door.pages().size(), 3u);
  const auto first = full.door.pages()[1].Texts();
  EXPECT_EQ(first.size(), 24u);
  EXPECT_EQ(first[22].substr(0, 6), "20. P2");
  EXPECT_EQ(first[23], "Press [ENTER] to continue...");
  EXPECT_EQ(full.door.LastPage().Texts(),
            (std::vector<std::string>{
                "TRADEWYN:  League Standings", "-----------------  ================",
                "A board with a very long not yet in the market: no players shown", "",
                "Press [ENTER] to continue..."}));
}

TEST(LeagueStandings, NoRankingOrADamagedFileIsSaidInOneLine) {
  TempDir dir;
  dir.Write("league.dat", league::LeagueStateText({}));  // joined, no market applied yet
  OnMember t({"", "", ""});
  league::ShowLeagueStandings(t.game);
  EXPECT_EQ(t.door.LastPage().Texts()[2],
            "No league standings yet: they come with the league's next market.");
  EXPECT_EQ(t.door.LastPage().Texts().size(), 5u);
  // The first market, which no board had yet when it was made.
  WriteState(dir, {}, {{3, league::StandingKind::kNotInMarket, ""}});
  league::ShowLeagueStandings(t.game);
  const auto texts = t.door.LastPage().Texts();
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 2, texts.end()),
            (std::vector<std::string>{"As of league day 5, the market of 01-07-2027:",
                                      "No player is ranked yet.", "",
                                      "Harbour BBS............. not yet in the market: no "
                                      "players shown",
                                      "", "Press [ENTER] to continue..."}));
  dir.Write("league.dat", "damaged");
  league::ShowLeagueStandings(t.game);
  EXPECT_EQ(t.door.LastPage().Texts()[2],
            "The league standings cannot be shown just now; your sysop has been told.");
  EXPECT_EQ(t.door.LastPage().Texts().size(), 5u);
}

}  // namespace
