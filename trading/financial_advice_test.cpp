// The broker's call, the tip and the fee.
#include "trading/financial_advice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/support/test_game.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TestGame;

// Matches the whole line, trailing spaces included, so the text must stay identical to the one
// DialBroker prints. DialBroker clears the screen first, so the last page holds the rings of the
// latest call alone.
int Rings(const testing_support::Page& page) {
  auto texts = page.Texts();
  return static_cast<int>(std::count(texts.begin(), texts.end(), "Ringing...   "));
}

TEST(FinancialAdvice, AdviceAtFiftyDollarsTakesTheFeeAfterTheTip) {
  TestGame t({""});
  t.AddCaller("Jane Doe", "50");
  t.game.day.watchStock = " 3";
  // 0.45 * 5 = 2.25, floored to 2, plus 1.
  t.random.draws = {0.45};  // three rings
  trading::FinancialAdvice(t.game, 0ms);

  EXPECT_EQ(t.door.LastPage().Describe(), (std::vector<std::string>{
                                              "{4}Dialing your broker",
                                              "{2}Ringing...   ",
                                              "{2}Ringing...   ",
                                              "{2}Ringing...   ",
                                              "{6}Hello:  Jane",
                                              "",
                                              "",
                                              "{3+}I don't tell this advice to just anyone, but...",
                                              "",
                                              "{3+}The stock that I am keeping MY eye on is...Company 3",
                                              "",
                                              "{1k}Press [ENTER] to continue...<>",
                                          }));
  // The fee check is cash >= 50, so exactly 50 passes and 50 - 50 leaves 0, which NumberText
  // writes with a leading space.
  EXPECT_EQ(t.game.Caller().cash, " 0");
}

TEST(FinancialAdvice, BelowFiftyDollarsIsRefusedWithoutCharge) {
  TestGame t({""});
  t.AddCaller("Jane Doe", "49.99");
  t.game.day.watchStock = " 3";
  trading::FinancialAdvice(t.game, 0ms);

  auto lines = t.door.LastPage().Describe();
  // This test sets no draw, so the dialling line and however many rings came are cut off before
  // comparing.
  lines.erase(lines.begin(), lines.begin() + 1 + Rings(t.door.LastPage()));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "{6}Hello:  Jane",
                       "",
                       "",
                       "{1}Sorry, but you don't have the kind of money that",
                       "{1}is necessary to buy my services...",
                       "",
                       "{1k}Press [ENTER] to continue...<>",
                   }));
  // A refused call touches no table, so the text keeps its original form, without the leading
  // space a rewrite would add.
  EXPECT_EQ(t.game.Caller().cash, "49.99");
}

TEST(FinancialAdvice, WatchStockIsRoundedAndNoStockStillCostsTheFee) {
  // Halves round up: 2.5 gives stock 3, while 15.5 gives 16, past the last stock. 0.4 rounds to 0
  // and 1e999 reads as infinity, so both fail the range check and name no company.
  const std::pair<std::string, std::string> cases[] = {
      {"15", "Company 15"}, {"2.5", "Company 3"}, {" 0", ""}, {"16", ""}, {"", ""}, {"1e999", ""},
      {"1", "Company 1"},   {"15.4", "Company 15"}, {"15.5", ""}, {"0.4", ""},
  };
  for (const auto& [watch, company] : cases) {
    SCOPED_TRACE(watch);
    TestGame t({""});
    t.AddCaller("Jane Doe", "1000.25");
    t.game.day.watchStock = watch;
    trading::FinancialAdvice(t.game, 0ms);
    auto texts = t.door.LastPage().Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "The stock that I am keeping MY eye on is..." + company),
              texts.end());
    EXPECT_EQ(t.game.Caller().cash, " 950.25");
  }
}

TEST(FinancialAdvice, CashBeyondADoubleIsNotWrittenAsInf) {
  TestGame t({""});
  // Infinity passes the check for 50, but infinity less 50 is still not finite, so the charge is
  // skipped and the text stays.
  t.AddCaller("Jane Doe", "1e999");
  trading::FinancialAdvice(t.game, 0ms);
  EXPECT_EQ(t.game.Caller().cash, "1e999");
}

TEST(DialBroker, RingsOneToFiveTimesAndNoOtherCount) {
  TestGame t;
  // Values on both sides of a boundary: 0.1999999 * 5 stays below 1 and gives one ring, 0.2 * 5
  // reaches 1 and gives two.
  t.random.draws = {0.0, 0.1999999, 0.2, 0.4, 0.6, 0.7999999, 0.8, 0.9999999};
  const int expected[] = {1, 1, 2, 3, 4, 4, 5, 5};
  for (int rings : expected) {
    trading::DialBroker(t.game, 0ms);
    EXPECT_EQ(Rings(t.door.LastPage()), rings);
  }
}

TEST(DialBroker, OverManyCallsOfTheGameRandomEveryCountFromOneToFiveOccurs) {
  TestGame t;
  game::GameRandom random;
  game::Game game(t.door, t.clock, random);
  std::set<int> seen;
  // The chance that a given count is missing after 500 even draws is 0.8 to the power 500, about
  // 3e-49.
  for (int call = 0; call < 500; ++call) {
    trading::DialBroker(game, 0ms);
    seen.insert(Rings(t.door.LastPage()));
  }
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5}));
}

TEST(DialBroker, WaitsAfterEachRing) {
  TestGame t;
  t.random.draws = {0.25};  // two rings
  auto start = std::chrono::steady_clock::now();
  trading::DialBroker(t.game, 5ms);
  // Only a lower bound is checked, two rings of 5 ms, because sleep_for may oversleep but does not
  // return early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 10ms);
}

}  // namespace
