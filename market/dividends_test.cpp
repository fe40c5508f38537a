// Dividends at logon: who is paid, what every caller sees.
#include "market/dividends.h"

#include <gtest/gtest.h>

#include "game/random_source.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TestGame;

TEST(Dividends, HolderIsPaidPerShare) {
  TestGame t({""});
  t.AddCaller("Jane Doe", "1000").holdings[3] = "100";
  t.random.draws = {3.5 / 90, 24.5 / 100};  // stock 4, 0.25 a share
  market::AnnounceDividends(t.game);
  EXPECT_EQ(t.door.LastPage().Describe(),
            (std::vector<std::string>{"{1}Company 4 reports dividends of 0.25",
                                      "{1}This amounts to a paycheque to you of $25.00", "",
                                      "{1k}Press [ENTER] to continue...<>"}));
  EXPECT_EQ(t.game.Caller().cash, " 1025");
}

TEST(Dividends, NonHolderSeesTheAnnouncementAndKeepsTheCash) {
  TestGame t({""});
  t.AddCaller("Jane Doe", "1000");
  t.random.draws = {14.5 / 90, 0.999};  // stock 15, 1.00 a share
  market::AnnounceDividends(t.game);
  EXPECT_EQ(t.door.AllTexts().front(), "Company 15 reports dividends of 1.00");
  EXPECT_EQ(t.door.prompts.size(), 1u);
  EXPECT_EQ(t.game.Caller().cash, "1000");
}

TEST(Dividends, DrawAboveFifteenShowsNothingAtAll) {
  TestGame t;
  t.AddCaller("Jane Doe", "1000").holdings[0] = "10";
  t.random.draws = {15.5 / 90};
  market::AnnounceDividends(t.game);
  EXPECT_TRUE(t.door.AllTexts().empty());
  EXPECT_EQ(t.random.used, 1u);
}

TEST(Dividends, UnseededRunsPayNothing) {
  // Every call without a market day starts from the generator's fixed
  // state; its first draw must not pay, or calling again would pay again.
  TestGame t;
  t.AddCaller("Jane Doe", "1000").holdings.fill("10");
  game::GameRandom fresh;
  t.random.draws = {fresh.Next()};
  market::AnnounceDividends(t.game);
  EXPECT_TRUE(t.door.AllTexts().empty());
}

}  // namespace
