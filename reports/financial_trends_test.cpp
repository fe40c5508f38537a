// Financial trends: the index history on the five-day graph, in its colours.
#include "reports/financial_trends.h"

#include <gtest/gtest.h>

#include "game/cp437.h"
#include "tests/support/test_game.h"

namespace {

using game::Cp437;
using game::Repeat;
using testing_support::TestGame;

// The five values differ so that a swapped day shows up at once. They also cover an unreadable
// text, an empty one, a value at full scale and one beyond it.
TEST(FinancialTrends, GraphsTheIndexOldestFirst) {
  TestGame t({""});
  t.game.day.index4DaysAgo = "abc";
  t.game.day.index3DaysAgo = "";  // a fresh day file
  // 41.5 x 60 / 100 = 24.9, rounded to 25 characters. 100 fills the 60 columns of the axis, and
  // 120 gives 72, which runs past its end.
  t.game.day.index2DaysAgo = " 41.5";
  t.game.day.index1DayAgo = "100";
  t.game.day.indexToday = " 120";
  reports::ShowFinancialTrends(t.game);
  EXPECT_EQ(t.door.pages().size(), 2u);
  // The bar character belongs to the row, not to the bars drawn: the third row uses its own shade
  // although the two rows above it are empty.
  EXPECT_EQ(t.door.LastPage().Describe(),
            (std::vector<std::string>{
                "",
                "{2}           {0/7}Graph of Stock Index",
                "{2}           {4}--------------------",
                "",
                "{6}          " + Cp437("║"),
                "{6}4 Days Ago" + Cp437("║") + "{4}0.00",
                "{6}3 Days Ago" + Cp437("║") + "{5}0.00",
                "{6}2 Days Ago" + Cp437("║") + "{3+}" + Repeat("▓", 25) + "41.50",
                "{6}Yesterday " + Cp437("║") + "{2}" + Repeat("░", 60) + "100.00",
                "{6}Today-----" + Cp437("║") + "{1}" + Repeat("▒", 72) + "120.00",
                "{6}          " + Cp437("╚") + Repeat("═", 60),
                "",
                "{6}           0" + std::string(56, ' ') + "100",
                "",
                "{1k}Press [ENTER] to continue...<>",
            }));
  // The setting is made before the pause and must still be there after it.
  EXPECT_EQ(t.game.state().PauseSetting, 12);
}

}  // namespace
