// The ranking: selection sort order, whole rows moving with their worth.
#include "game/ranking.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/support/test_game.h"

namespace {

using testing_support::TestGame;

// Reads the rows in their present order, so comparing two results shows whether the sort moved a
// row.
std::vector<std::string> Names(game::Game& game) {
  std::vector<std::string> names;
  for (int r = 1; r <= game.players.playerCount; ++r) names.push_back(game.Row(r).playerName);
  return names;
}

TEST(Ranking, SelectionSortOrderForEqualWorths) {
  struct Case {
    std::vector<std::pair<std::string, float>> rows;
    std::vector<std::string> expected;
  };
  // In the first case C (7) is the largest and swaps places with A, giving C, B, A; the next pass
  // finds B and A equal at 5, and since only a strictly larger worth is taken, B stays ahead.
  const std::vector<Case> cases = {
      {{{"A", 5}, {"B", 5}, {"C", 7}}, {"C", "B", "A"}},  // not stable
      {{{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}}, {"D", "C", "B", "A"}},
      {{{"A", 3}, {"B", 3}, {"C", 3}}, {"A", "B", "C"}},
      {{{"A", 1}}, {"A"}},
  };
  for (const Case& c : cases) {
    TestGame t;
    for (const auto& [name, worth] : c.rows) {
      t.AddCaller(name, "0");
      // The row just added is the last one, so playerCount is its 1-based number.
      t.game.NetWorth(t.game.players.playerCount) = worth;
    }
    game::SortPlayersByNetWorth(t.game);
    EXPECT_EQ(Names(t.game), c.expected);
  }
}

// Ranked holds exactly when the sort would leave every row where it is.
TEST(Ranking, RankedWhenTheSortWouldMoveNothing) {
  // Comparisons with NaN are false, so order checks alone would let {1, nan, 2} pass; Ranked tests
  // for NaN itself.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::pair<std::vector<float>, bool>> cases = {
      {{7, 5, 5}, true}, {{5, 5, 7}, false},    {{3, 3, 3}, true},    {{1}, true},
      {{}, true},        {{2, 1, 1.5f}, false}, {{1, nan, 2}, false}, {{nan}, false},
  };
  for (const auto& [worths, ranked] : cases) {
    TestGame t;
    for (const float worth : worths) {
      // The count before the add makes each name distinct (P0, P1, ...), so a swap of equal worths
      // would show.
      t.AddCaller("P" + std::to_string(t.game.players.playerCount), "0");
      t.game.NetWorth(t.game.players.playerCount) = worth;
    }
    EXPECT_EQ(game::Ranked(t.game), ranked) << ::testing::PrintToString(worths);
    const std::vector<std::string> before = Names(t.game);
    game::SortPlayersByNetWorth(t.game);
    // Checked one way only: a lone NaN is not ranked, yet the sort returns early and leaves it in
    // place.
    if (ranked) {
      EXPECT_EQ(Names(t.game), before);
    }
  }
}

TEST(Ranking, WholeRowsAndWorthsMoveAndTheCallerIsRefound) {
  TestGame t;
  t.AddCaller("Poor Pat", "10").holdings[3] = "4";
  t.AddCaller("Rich Rae", "900");
  t.game.NetWorth(1) = 50;
  t.game.NetWorth(2) = 900;
  t.game.callerName = "Poor Pat";
  t.game.callerRow = 1;
  game::SortPlayersByNetWorth(t.game);
  // Row 1 now holds Rich Rae, so Caller() would give the wrong player until RefindCaller matches
  // the name.
  EXPECT_EQ(t.game.callerRow, 1);  // the sort leaves it alone
  game::RefindCaller(t.game);
  EXPECT_EQ(t.game.callerRow, 2);
  EXPECT_EQ(t.game.Row(2).cash, "10");
  EXPECT_EQ(t.game.Row(2).holdings[3], "4");
  EXPECT_EQ(t.game.NetWorth(2), 50);
  EXPECT_EQ(t.game.NetWorth(1), 900);
}

}  // namespace
