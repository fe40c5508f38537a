// Top investors: three lines always, names cut or dotted to 25 columns.
#include "reports/top_investors.h"

#include <gtest/gtest.h>

#include "tests/support/test_game.h"

namespace {

using testing_support::TestGame;

// Sets net worths directly and checks the ranked page and the caller's row afterwards. The poorer
// player is added first, so the ranking has to swap the two rows for the page to match.
TEST(TopInvestors, ShowsThreeRanksAndRefindsTheCaller) {
  TestGame t({""});
  t.AddCaller("Jane Doe", "0");
  t.game.NetWorth(1) = 512.5f;
  t.AddCaller("A Name Of Exactly 25 Char", "0");
  t.game.NetWorth(2) = 1234567.0f;
  t.game.callerName = "Jane Doe";
  reports::ShowTopInvestors(t.game);
  EXPECT_EQ(t.door.LastPage().Describe(),
            (std::vector<std::string>{
                "{5}Sorting...", "{4}Top investors are...", "",
                "{4}A Name Of Exactly 25 CharNet worth...$1 234 567.00",
                "{4}Jane Doe.................Net worth...$512.50",
                "{4}.........................Net worth...$0.00", "",
                "{1k}Press [ENTER] to continue...<>"}));
  // Jane Doe was added first but ranks second, so the caller's row must follow the name.
  EXPECT_EQ(t.game.callerRow, 2);
}

// The 26th character is cut and no dot is added, so the name runs straight into the label.
TEST(TopInvestors, LongNamesLoseTheirTail) {
  TestGame t({""});
  t.AddCaller("A Name Of Exactly 26 Chars", "0");
  reports::ShowTopInvestors(t.game);
  EXPECT_EQ(t.door.LastPage().Texts()[3], "A Name Of Exactly 26 CharNet worth...$0.00");
}

}  // namespace
