// The financial position screen and the net worth it stores.
#include "reports/financial_position.h"

#include <gtest/gtest.h>

#include "data/net_worth.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TestGame;

// Checks the whole screen from top to bottom with one real holding, then the net worth entry that
// showing the screen leaves behind.
TEST(FinancialPosition, ShowsEveryStockCashAndNetWorthInTheirColumns) {
  TestGame t({""});
  // AddCaller returns a reference into the game's own table, so the holding set through it below
  // is the one the screen reads.
  data::Player& caller = t.AddCaller("Jane Doe", "1234.5");
  t.game.Stock(1).companyName = "Gold Mines";
  t.game.Stock(1).stockCode = "GLD";
  t.game.Stock(1).price = "2.5";
  // Holdings count from 0 while Stock() counts from 1, so entry 0 belongs to stock 1.
  caller.holdings[0] = "150";

  reports::ShowFinancialPosition(t.game);

  const auto& page = t.door.LastPage();
  // Four heading lines, 15 stocks, a blank, the cash, the net worth and the pause prompt make 23.
  ASSERT_EQ(page.lines.size(), 23u);
  EXPECT_EQ(page.lines[0].Describe(), "{2}Financial Position for:  {1/7}Jane Doe.");
  EXPECT_EQ(page.lines[1].Describe(), "{2}-----------------------  =========");
  EXPECT_EQ(page.lines[2].Describe(), "{5}Stock Name:             Number held:   Value:");
  EXPECT_EQ(page.lines[3].Describe(), "{5}-----------             ------------   ------");
  // The fill after the code depends on the company name alone: 21 - 10 = 11 blanks. The holding
  // gets 11 - 3 = 8. The value is 150 x 2.5 = 375.
  EXPECT_EQ(page.lines[4].Describe(),
            "{6}Gold Mines GLD" + std::string(11, ' ') + "   150" + std::string(8, ' ') + "$375.00");
  // 10 for the name, 1 blank, 3 for the code, 11 and 3 blanks, 3 for the holding and 8 blanks add
  // up to 39. A code of another length would move the dollar sign.
  EXPECT_EQ(page.lines[4].Text().find('$'), 39u);  // column 40, under the V of "Value:"
  for (int s = 2; s <= 15; ++s)
    EXPECT_EQ(page.lines[3 + s].Text(), t.game.Stock(s).companyName + " " + t.game.Stock(s).stockCode +
                                            std::string(21 - t.game.Stock(s).companyName.size(), ' ') +
                                            "   0" + std::string(10, ' ') + "$0.00");
  EXPECT_EQ(page.lines[19].Text(), "");
  EXPECT_EQ(page.lines[20].Describe(), "{6}Cash Available:  $1 234.50");
  // 1234.5 + 375 = 1609.5, a value single precision holds exactly, so the stored entry can be
  // compared for equality below.
  EXPECT_EQ(page.lines[21].Describe(), "{6}Your current networth is:  $1 609.50");
  EXPECT_EQ(page.lines[22].Describe(), "{1k}Press [ENTER] to continue...<>");
  EXPECT_EQ(t.game.NetWorth(1), 1609.5f);
}

// The extra "=" stands under the full stop printed after the name. The names have 1, 8 and 29
// characters, since the underline has no upper limit.
TEST(FinancialPosition, UnderlineIsOneLongerThanTheName) {
  for (std::string name : {"A", "Jane Doe", "Bartholomew Fitzgerald-Smythe"}) {
    TestGame t({""});
    t.AddCaller(name, "0");
    reports::ShowFinancialPosition(t.game);
    EXPECT_EQ(t.door.LastPage().lines[1].Text(),
              "-----------------------  " + std::string(name.size() + 1, '='));
  }
}

// The holding column repeats the stored text as it is, even "many", while the value counts it as
// zero. Stock 2 covers the other factor: 5 shares at an unreadable price are also worth 0.00.
TEST(FinancialPosition, TextsThatAreNotNumbersCountAsZero) {
  TestGame t({""});
  data::Player& caller = t.AddCaller("Jane Doe", "lots");
  caller.holdings[0] = "many";
  caller.holdings[1] = "5";
  t.game.Stock(2).price = "n/a";
  reports::ShowFinancialPosition(t.game);
  const auto texts = t.door.LastPage().Texts();
  EXPECT_EQ(texts[4], "Company 1 C01" + std::string(12, ' ') + "   many" + std::string(7, ' ') + "$0.00");
  EXPECT_EQ(texts[5], "Company 2 C02" + std::string(12, ' ') + "   5" + std::string(10, ' ') + "$0.00");
  EXPECT_EQ(texts[20], "Cash Available:  $0.00");
  EXPECT_EQ(texts[21], "Your current networth is:  $0.00");
}

// 33 is past the 21 name columns and 14 is past the 11 holding columns, so Fill gives no blanks
// for either. Only the fixed three blanks before the holding remain, and the dollar sign follows
// the holding directly.
TEST(FinancialPosition, OverlongNameAndHoldingPushTheLineRight) {
  TestGame t({""});
  data::Player& caller = t.AddCaller("Jane Doe", "0");
  t.game.Stock(1).companyName = "Consolidated Widgets Incorporated";  // 33 characters
  caller.holdings[0] = "123456789012.5";                             // 14 characters
  t.game.Stock(1).price = "1";
  reports::ShowFinancialPosition(t.game);
  EXPECT_EQ(t.door.LastPage().Texts()[4],
            "Consolidated Widgets Incorporated C01   123456789012.5$123 456 789 012.50");
}

// Cash and stock values show exact cents; the net worth goes through single
// precision: a little over 100 000 keeps only tens of cents.
TEST(FinancialPosition, NetWorthIsSinglePrecisionWhileCashIsShownAsStored) {
  TestGame t({""});
  t.AddCaller("Jane Doe", "100000.123");
  // The entry differs from the true net worth, so the test fails if the screen shows or keeps the
  // old entry instead of computing a new one first.
  t.game.NetWorth(1) = 1.0f;  // stale entry from loading
  reports::ShowFinancialPosition(t.game);
  const auto texts = t.door.LastPage().Texts();
  EXPECT_EQ(texts[20], "Cash Available:  $100 000.12");
  EXPECT_EQ(texts[21], "Your current networth is:  $100 000.10");
  // Between 65536 and 131072 single precision moves in steps of 1/128, and the step nearest to
  // 100000.123 is 100000.125. The entry holds that value although the screen shows 100 000.10.
  EXPECT_EQ(t.game.NetWorth(1), 100000.125f);
}

// Calls NetWorthOf directly, without a screen, because the order of rounding is part of the
// result: the total is rounded to single precision after each stock, not once at the end.
TEST(NetWorth, RoundsTheRunningTotalToSinglePrecisionAfterEachAddition) {
  data::StockTable stocks = testing_support::SimpleStocks();
  data::Player p = testing_support::SimplePlayer("Jane Doe", "16777216");  // 2^24
  stocks[0].price = "1";
  stocks[1].price = "1";
  p.holdings[0] = "1";
  p.holdings[1] = "1";
  // Each +1 is lost to rounding at 2^24; a total rounded once would be 2^24 + 2.
  EXPECT_EQ(data::NetWorthOf(stocks, p), 16777216.0f);

  // With the second holding at zero only one product counts, which makes the expected value below
  // a single addition.
  p.cash = "0.1";
  p.holdings[0] = "3";
  stocks[0].price = "0.1";
  p.holdings[1] = "0";
  // float(0.1) plus the double product 3 x 0.1, then rounded once more.
  EXPECT_EQ(data::NetWorthOf(stocks, p),
            static_cast<float>(static_cast<double>(0.1f) + 3 * 0.1));
}

// The net worth starts from the cash at single precision, before the first
// addition. Cash 75620.95 is single 75620.953125 (steps of 1/128 here); plus
// 7 x 140.37 = 982.59 gives 76603.543125, single 76603.546875, shown as
// 76 603.55. Cash added unrounded would give 76603.54, single 76603.5390625,
// shown as 76 603.54.
TEST(NetWorth, CashIsTakenAtSinglePrecisionBeforeTheFirstAddition) {
  TestGame t({""});
  t.AddCaller("Jane Doe", "75620.95").holdings[0] = "7";
  t.game.Stock(1).price = "140.37";
  reports::ShowFinancialPosition(t.game);
  EXPECT_EQ(t.door.LastPage().Texts()[21], "Your current networth is:  $76 603.55");
  EXPECT_EQ(t.game.NetWorth(1), 76603.546875f);
}

// The caller added last is the current one, so Caller() is row 2 here. No answer is scripted
// because nothing pauses.
TEST(NetWorth, UpdatingTheCallersNetWorthStoresTheCallersEntryOnly) {
  TestGame t;
  t.AddCaller("Other", "10");
  t.AddCaller("Jane Doe", "20");
  // Entry 14 is stock 15, the last, so a sum that stops short would miss it. At the fixture's
  // price of 10 the result is 20 + 2 x 10 = 40.
  t.game.Caller().holdings[14] = "2";
  // Row 1 has cash of 10, so the 7 would change if its net worth were recomputed too.
  t.game.NetWorth(1) = 7.0f;
  t.game.UpdateCallerNetWorth();
  EXPECT_EQ(t.game.NetWorth(2), 40.0f);
  EXPECT_EQ(t.game.NetWorth(1), 7.0f);
}

}  // namespace
