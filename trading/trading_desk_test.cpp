// The trading desk: menu, purchase and sale, their figures and their limits.
#include "trading/trading_desk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "data/number_text.h"
#include "game/cp437.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::Page;
using testing_support::TestGame;

// The answers are used up in the order the prompts appear, so each test must script every entry up
// to the last one. A completed or refused trade ends with a pause, which is why most scripts close
// with an empty answer.
std::unique_ptr<TestGame> Desk(const std::string& cash, std::vector<std::string> answers) {
  auto t = std::make_unique<TestGame>(std::move(answers));
  t->AddCaller("Jane Doe", cash);
  return t;
}

// A line counts only if it equals `text` in full, so an expected text must include every blank,
// such as the two in "up to  7 stocks.".
int CountLines(const Page& page, const std::string& text) {
  // The lines are held in one variable because begin and end must come from the same vector.
  auto texts = page.Texts();
  return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

bool Contains(const Page& page, const std::string& text) { return CountLines(page, text) > 0; }

// A stock list screen as the desk shows it: the heading, a row a stock
// ("[ s]   Cnn", `gap` blanks and the stock's amount), then `after`.
std::vector<std::string> StockListScreen(std::vector<std::string> heading, const char* row_colour,
                                         int gap, const std::function<std::string(int)>& amount,
                                         const std::vector<std::string>& after) {
  // The blank and the "0" for numbers below 10 give "[ 9]   C09" and "[10]   C10", so each row has
  // the same width up to the amount.
  for (int s = 1; s <= 15; ++s)
    heading.push_back(std::string(row_colour) + "[" + (s < 10 ? " " : "") + std::to_string(s) +
                      "]   C" + (s < 10 ? "0" : "") + std::to_string(s) + std::string(gap, ' ') +
                      amount(s));
  heading.insert(heading.end(), after.begin(), after.end());
  return heading;
}

// A stored number must read back as what it stands for: no "inf" or "nan".
void ExpectSoundNumber(const std::string& text) {
  EXPECT_TRUE(std::isfinite(data::ValueOf(text))) << text;
  // The text is searched as well as its value, because a word such as "inf" would slip past the
  // check above if it were read as an ordinary number.
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
}

// One purchase of stock 4: what goes in, the four figures as the screen shows them, and what is
// stored afterwards. `advised` includes the leading blank of number text, while the money fields
// leave out the "$".
struct PurchaseCase {
  std::string cash, price, quantity;
  std::string advised, cost, commission, total;
  // The exact value and the stored text are both kept, since the text is cut to 16 digits and the
  // screen shows only two decimals.
  double cash_after;
  std::string cash_text_after;  // as stored: double number text
  std::string holding_after;
};

TEST(Purchase, WorkedCasesChargeTheSinglePrecisionTotalCost) {
  // The advised maximum is cash divided by price plus 5%, rounded down: 105 / 1.05 gives 100, 100
  // / 12.9675 is about 7.71 and gives 7, and 5000 / 10.5 is about 476.19 and gives 476. In the
  // third case 25.00 plus 1.25 takes 26.25 from 5000 and leaves 4973.75.
  const PurchaseCase cases[] = {
      // A total cost equal to the cash is allowed.
      {"105", "1", "100", " 100", "100.00", "5.00", "105.00", 0.0, " 0", "100"},
      // Cash falls by 38.9025 (as a float, 38.902500152587890625), not by
      // the 38.90 shown; 61.097499847412109375 stores at 16 digits.
      {"100", "12.35", "3", " 7", "37.05", "1.85", "38.90", 100.0 - 38.90250015258789,
       " 61.09749984741211", "3"},
      // Fractional quantities are bought as entered.
      {"5000", "10", "2.5", " 476", "25.00", "1.25", "26.25", 4973.75, " 4973.75", "2.5"},
  };
  for (const PurchaseCase& c : cases) {
    SCOPED_TRACE(c.price + " x " + c.quantity);
    // The answers are the stock, the quantity and the closing pause.
    auto t = Desk(c.cash, {"4", c.quantity, ""});
    t->game.Stock(4).price = c.price;
    trading::PurchaseStock(t->game);

    const Page& page = t->door.LastPage();
    EXPECT_TRUE(Contains(page, "You can purchase up to " + c.advised + " stocks."));
    EXPECT_TRUE(Contains(page, "The cost would be...$" + c.cost));
    EXPECT_TRUE(Contains(page, "The commission is...$" + c.commission));
    EXPECT_TRUE(Contains(page, "For a total cost....$" + c.total));
    EXPECT_TRUE(Contains(page, "Transaction completed..."));
    EXPECT_EQ(data::ValueOf(t->game.Caller().cash), c.cash_after);
    EXPECT_EQ(t->game.Caller().cash, c.cash_text_after);
    // Holdings count from 0 and stocks from 1, so stock 4 is holdings[3]. Both started at zero, so
    // both must now equal the quantity bought.
    EXPECT_EQ(t->game.Caller().holdings[3], c.holding_after);
    EXPECT_EQ(t->game.Stock(4).sharesHeld, c.holding_after);
    // A purchase that succeeds must not move the price; only an order above the shares available
    // does.
    EXPECT_EQ(t->game.Stock(4).price, c.price);
  }
}

// Compares the whole page, so order, blanks and colours all count. In the expected lines angle
// brackets hold the answer given, and a "k" after the colour number marks text printed with
// highlighted keys. Stock 5 shows 10000 - 250.5 = 9749.5 available, and 100 / 12.9675 rounds down
// to the advised 7.
TEST(Purchase, ScreenLinesAndColours) {
  auto t = Desk("100", {"3", "3", ""});
  t->game.Stock(3).price = "12.35";
  t->game.Stock(5).sharesHeld = "250.5";
  trading::PurchaseStock(t->game);

  const std::vector<std::string> expected = StockListScreen(
      {"{3+}STOCK CODE               # AVAILABLE", "{3+}----------               -----------"},
      "{4k}", 15, [](int s) { return s == 5 ? " 9749.5" : " 10000"; },
      {
          "",
          "{1k}Purchase which stock [N for none]? <3>",
          "",
          "{3+}You can purchase up to  7 stocks.",
          "{3+}How many stocks do you wish to purchase? <3>",
          "",
          "{4}The cost would be...$37.05",
          "{1}The commission is...$1.85",
          "{5}For a total cost....$38.90",
          "",
          "{7}Transaction completed...",
          "",
          "{1k}Press [ENTER] to continue...<>",
      });
  EXPECT_EQ(t->door.LastPage().Describe(), expected);
}

TEST(Purchase, ExactlyTheSharesAvailableSucceedsAndEveryLargerOrderRaisesThePrice) {
  // Three purchases run on one script, each taking a stock, a quantity and a pause. With 100
  // issued and 40 held, 60 are available: the first order takes exactly those, and each later
  // order for 1 meets 0 available. The cash is ample, so it cannot be the reason for a refusal.
  auto t = Desk("100000", {"1", "60", "", "1", "1", "", "1", "1", ""});
  // The reference is read again after each purchase, so the test relies on the stock record
  // staying in place when the tables are refreshed.
  data::Stock& stock = t->game.Stock(1);
  stock.sharesIssued = "100";
  stock.sharesHeld = "40";

  trading::PurchaseStock(t->game);
  EXPECT_TRUE(Contains(t->door.LastPage(), "Transaction completed..."));
  EXPECT_EQ(stock.sharesHeld, "100");
  // Kept to show at the end that the two failed orders cost the caller nothing.
  const std::string cash_after_purchase = t->game.Caller().cash;

  // Each failed order adds the single-precision 0.1 (0.100000001490116...)
  // to the price as stored.
  trading::PurchaseStock(t->game);
  EXPECT_EQ(t->door.LastPage().Describe().back(), "{1k}Press [ENTER] to continue...<>");
  EXPECT_TRUE(Contains(t->door.LastPage(),
                       "Sorry...there are not enough stock available for that transaction..."));
  // One share at 10 would cost $10.00; the line must be missing because a failed order stops
  // before its figures are shown.
  EXPECT_FALSE(Contains(t->door.LastPage(), "The cost would be...$10.00"));
  EXPECT_EQ(stock.price, " 10.10000000149012");

  trading::PurchaseStock(t->game);
  // The second rise starts from the stored 10.10000000149012, so the small excess of the
  // single-precision 0.1 builds up with each failure.
  EXPECT_EQ(stock.price, " 10.20000000298024");
  EXPECT_EQ(stock.sharesHeld, "100");
  EXPECT_EQ(t->game.Caller().holdings[0], "60");
  EXPECT_EQ(t->game.Caller().cash, cash_after_purchase);
}

// One share costs 10.50 with commission, so 10 / 10.5 rounds down to 0. The advice does not limit
// the entry: an order for 1 is still accepted and is then refused on its cost.
TEST(Purchase, CashBelowOneShareOffersZeroAndRefusesTheCost) {
  auto t = Desk("10", {"2", "1", ""});
  trading::PurchaseStock(t->game);
  const auto lines = t->door.LastPage().Describe();
  EXPECT_TRUE(Contains(t->door.LastPage(), "You can purchase up to  0 stocks."));
  // Stops the test here if the page is too short, because the unsigned subtractions below would
  // wrap round to a huge index.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "");
  EXPECT_EQ(lines[lines.size() - 2], "{1}You don't have that kind of money");
  EXPECT_EQ(t->game.Caller().cash, "10");
  EXPECT_EQ(t->game.Caller().holdings[1], "0");
  EXPECT_EQ(t->game.Stock(2).sharesHeld, "0");
}

// The advised maximum divides by 1.05 at single precision: cash a hair
// below 105 shares' worth still advises 100 where an exact 1.05 gives 99.
TEST(Purchase, AdvisedMaximumAtTheEdgeOfTheSinglePrecisionCommission) {
  // At single precision 1.05 is about 1.0499999523, so 100 shares at 1 need about 104.9999952. The
  // first amount lies just above that and the second just below. The cash must be read at double
  // precision for this: singles near 105 are about 0.0000076 apart, and both amounts would round
  // to the same one.
  const std::pair<const char*, const char*> cases[] = {
      {"104.999996", " 100"},
      {"104.999995", " 99"},
  };
  for (const auto& [cash, advised] : cases) {
    auto t = Desk(cash, {"1", "1", ""});
    t->game.Stock(1).price = "1";
    trading::PurchaseStock(t->game);
    EXPECT_TRUE(Contains(t->door.LastPage(), std::string("You can purchase up to ") + advised +
                                                 " stocks."))
        << cash;
  }
}

// The halves 2.5 and 14.5 tell this rounding from rounding to even, which would give 2 and 14. The
// other entries show that text after the number is ignored and that blanks are skipped, so " 1 2"
// reads as 12.
TEST(Purchase, StockEntryIsRoundedHalvesAwayFromZero) {
  const std::pair<std::string, int> cases[] = {
      {"1", 1}, {"15", 15}, {"7abc", 7}, {"2.5", 3}, {"14.5", 15}, {"1.49", 1}, {" 1 2", 12},
  };
  for (const auto& [entry, stock] : cases) {
    SCOPED_TRACE(entry);
    auto t = Desk("1000", {entry, "1", ""});
    trading::PurchaseStock(t->game);
    // All 15 stocks are checked, so a purchase that also touched a neighbouring stock would fail
    // here.
    for (int s = 1; s <= 15; ++s) {
      EXPECT_EQ(t->game.Caller().holdings[s - 1], s == stock ? "1" : "0");
      EXPECT_EQ(t->game.Stock(s).sharesHeld, s == stock ? "1" : "0");
    }
  }
}

TEST(Purchase, StockEntryOutOfRangeOrNotANumberIsAskedAgain) {
  // 0.99 and 15.01 would round to 1 and 15, so they show that the range is tested before the
  // rounding. The 300 nines fit a double but not a single, while 1e999 is beyond both.
  const std::string cases[] = {"0",     "16",    "-3",   "no",   "abc",           "",
                               "0.99",  "15.01", "1e40", "-1e40", std::string(300, '9'), "1e999"};
  for (const std::string& entry : cases) {
    SCOPED_TRACE(entry);
    auto t = Desk("1000", {entry, "n"});
    trading::PurchaseStock(t->game);  // "n" returns at once: no pause is answered
    // Two prompts mean that the bad entry was refused once and that "n" then ended the purchase.
    EXPECT_EQ(t->door.prompts,
              std::vector<std::string>(2, "Purchase which stock [N for none]? "));
    EXPECT_EQ(t->game.Caller().cash, "1000");
  }
}

TEST(Purchase, QuantityOfZeroOrLessOrBeyondSinglePrecisionIsAskedAgain) {
  // 1e-50 is above 0 as a double but becomes 0 at single precision, so it is refused like a plain
  // 0.
  const std::string cases[] = {"0",  "-1",    "abc",   "", "1e40", "-1e40", std::string(300, '9'),
                               "1e-50"};
  for (const std::string& entry : cases) {
    SCOPED_TRACE(entry);
    auto t = Desk("1000", {"1", entry, "1", ""});
    trading::PurchaseStock(t->game);
    // The advice is printed before each quantity prompt, so two copies show exactly one repeat.
    // The 95 comes from 1000 / 10.5, about 95.2, rounded down.
    EXPECT_EQ(CountLines(t->door.LastPage(), "You can purchase up to  95 stocks."), 2);
    EXPECT_EQ(t->game.Caller().holdings[0], "1");
    ExpectSoundNumber(t->game.Caller().cash);
    ExpectSoundNumber(t->game.Stock(1).sharesHeld);
  }
}

// With a price of 0 the advised maximum has no finite quotient and must show as 0, yet the order
// for 5 still goes through at no cost.
TEST(Purchase, PriceOfZeroAdvisesZeroAndStillSells) {
  auto t = Desk("5000", {"6", "5", ""});
  t->game.Stock(6).price = "0";
  trading::PurchaseStock(t->game);
  EXPECT_TRUE(Contains(t->door.LastPage(), "You can purchase up to  0 stocks."));
  EXPECT_TRUE(Contains(t->door.LastPage(), "For a total cost....$0.00"));
  EXPECT_EQ(t->game.Caller().holdings[5], "5");
  // Compared by value, because storing the cash again may change its text, for example by adding a
  // leading blank.
  EXPECT_EQ(data::ValueOf(t->game.Caller().cash), 5000.0);
}

// Figures beyond the range of a number never reach the fields.
TEST(Purchase, CostBeyondAnyNumberIsRefusedAndNothingChanges) {
  // In the first case 3e38 fits a single and stays below the 1e39 issued, so the order passes the
  // quantity and availability checks. Its cost of 3e39 is beyond the single-precision limit of
  // about 3.4e38, although cash of 1e300 would cover it, so only the overflow can refuse it.
  struct Case {
    std::string cash, issued, price, quantity;
  } cases[] = {
      {"1e300", "1e39", "10", "3e38"},  // the cost overflows single precision
      {"1e999", "100", "10", "1"},      // cash already beyond a double
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cash);
    auto t = Desk(c.cash, {"1", c.quantity, ""});
    t->game.Stock(1).sharesIssued = c.issued;
    t->game.Stock(1).price = c.price;
    trading::PurchaseStock(t->game);
    EXPECT_TRUE(Contains(t->door.LastPage(), "You don't have that kind of money"));
    // Compared as text, so even rewriting the same value in another form would count as a change.
    EXPECT_EQ(t->game.Caller().cash, c.cash);
    EXPECT_EQ(t->game.Caller().holdings[0], "0");
    EXPECT_EQ(t->game.Stock(1).sharesHeld, "0");
  }
}

TEST(Purchase, FailedOrderLeavesAPriceBeyondADoubleAsItWas) {
  // 20000 is more than the 10000 shares available by default, so the order fails at the point
  // where the price would normally rise by 0.10.
  auto t = Desk("100", {"1", "20000", ""});
  t->game.Stock(1).price = "1e999";
  trading::PurchaseStock(t->game);
  EXPECT_EQ(t->game.Stock(1).price, "1e999");
}

// Selling 10 at 10 brings 100.00, less 5.00 commission, so the cash goes from 5000 to 5095. The
// list is drawn before the sale and therefore still shows 10. Unlike a purchase, a sale prints no
// empty line between its last figure and "Transaction completed...".
TEST(Sale, SellingAllOfAHoldingLeavesZero) {
  auto t = Desk("5000", {"1", "10", ""});
  t->game.Caller().holdings[0] = "10";
  // The sale lowers the holding and the stock's shares held separately, so a test has to set both
  // to matching values.
  t->game.Stock(1).sharesHeld = "10";
  trading::SellStock(t->game);

  const std::vector<std::string> expected = StockListScreen(
      {"{7}STOCK CODE               HOLDINGS", "{7}----------               --------"}, "{6k}", 17,
      [](int s) { return s == 1 ? "10" : "0"; },
      {
          "",
          "{4k}Sell which stock [N for none]? <1>",
          "",
          "{7}You currently have 10 stocks.",
          "{7}How many stocks do you wish to sell? <10>",
          "",
          "{4}The proceeds would be...$100.00",
          "{1}The commission is.......$5.00",
          "{5}For a net transaction...$95.00",
          "{7}Transaction completed...",
          "",
          "{1k}Press [ENTER] to continue...<>",
      });
  EXPECT_EQ(t->door.LastPage().Describe(), expected);
  EXPECT_EQ(t->game.Caller().holdings[0], "0");
  EXPECT_EQ(t->game.Stock(1).sharesHeld, "0");
  EXPECT_EQ(t->game.Caller().cash, " 5095");
}

TEST(Sale, FractionalQuantitiesAndTheHoldingLimit) {
  struct Case {
    std::string holding, quantity;
    bool sold;
    std::string holding_after;
  } cases[] = {
      {"2.5", "2.5", true, "0"},
      {"10", "2.5", true, "7.5"},
      {"3", "3.5", false, "3"},
      {"0", "1", false, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holding + " - " + c.quantity);
    auto t = Desk("100", {"9", c.quantity, ""});
    t->game.Caller().holdings[8] = c.holding;
    t->game.Stock(9).sharesHeld = c.holding;
    trading::SellStock(t->game);
    EXPECT_EQ(Contains(t->door.LastPage(), "Transaction completed..."), c.sold);
    // The refusal must appear exactly when the completion line does not, so a screen with both or
    // neither fails.
    EXPECT_EQ(Contains(t->door.LastPage(),
                       "Sorry...there are not enough stock available for that transaction..."),
              !c.sold);
    EXPECT_EQ(t->game.Caller().holdings[8], c.holding_after);
    EXPECT_EQ(t->game.Stock(9).sharesHeld, c.holding_after);
    EXPECT_EQ(t->game.Stock(9).price, "10");  // a failed sale leaves the price alone
    if (!c.sold) {
      EXPECT_EQ(t->game.Caller().cash, "100");
    }
  }
}

TEST(Sale, BadEntriesAreAskedAgain) {
  for (std::string stock : {"0", "16", "no", "1e40", "-1e40"}) {
    auto t = Desk("100", {stock, "N"});
    trading::SellStock(t->game);
    EXPECT_EQ(t->door.prompts, std::vector<std::string>(2, "Sell which stock [N for none]? "));
  }
  // The second quantity, 1, is always valid and ends the loop. The holding line is printed on each
  // pass, so it must appear twice, and 5 - 1 leaves 4.
  for (std::string quantity :
       {std::string("0"), std::string("-2"), std::string("x"), std::string(""),
        std::string("1e40"), std::string("-1e40"), std::string(300, '9')}) {
    SCOPED_TRACE(quantity);
    auto t = Desk("100", {"1", quantity, "1", ""});
    t->game.Caller().holdings[0] = "5";
    t->game.Stock(1).sharesHeld = "5";
    trading::SellStock(t->game);
    EXPECT_EQ(CountLines(t->door.LastPage(), "You currently have 5 stocks."), 2);
    EXPECT_EQ(t->game.Caller().holdings[0], "4");
    ExpectSoundNumber(t->game.Caller().cash);
  }
}

TEST(Sale, ProceedsBeyondAnyNumberAreRefusedAndNothingChanges) {
  // The quantity is within the holding of 2e30, so the holding check passes. The proceeds of 1e30
  // x 1e10 = 1e40 are beyond single precision, which leaves the new cash without a finite value,
  // and Storable turns the sale down with the same message as a short holding.
  auto t = Desk("100", {"1", "1e30", ""});
  t->game.Caller().holdings[0] = "2e30";
  t->game.Stock(1).sharesHeld = "2e30";
  t->game.Stock(1).price = "1e10";
  trading::SellStock(t->game);
  EXPECT_TRUE(Contains(t->door.LastPage(),
                       "Sorry...there are not enough stock available for that transaction..."));
  EXPECT_EQ(t->game.Caller().cash, "100");
  EXPECT_EQ(t->game.Caller().holdings[0], "2e30");
}

TEST(TradingDesk, MenuEntriesAreTestedByByteOrder) {
  // Position pause; 5 and empty repeat the prompt; 10 and 3x redraw the menu.
  auto t = Desk("100", {"", "5", "", "10", "3x", "4"});
  trading::TradingDesk(t->game);

  const auto& pages = t->door.pages();
  // Must hold before the pages are indexed below. A refused entry adds a line to the current page,
  // while an accepted one that matches nothing starts a new page.
  ASSERT_EQ(pages.size(), 6u);  // before, desk clear, position, three menus
  EXPECT_EQ(pages[2].Texts()[0], "Financial Position for:  Jane Doe.");
  EXPECT_EQ(pages[3].Describe(), (std::vector<std::string>{
                                     "{4}TRADEWYN:  {1/7}Trading Menu",
                                     "{4}-----------------  ============",
                                     "{2k}[1] Purchase some stock",
                                     "{2k}[2] Sell some stock",
                                     "{2k}[3] RPN Calculator",
                                     "{2k}[4] Return to Main Menu",
                                     "",
                                     "{1}    Your Choice: <5>",
                                     "{1}    Your Choice: <>",
                                     "{1}    Your Choice: <10>",
                                 }));
  EXPECT_EQ(pages[4].Describe().back(), "{1}    Your Choice: <3x>");
  EXPECT_EQ(pages[5].Describe().back(), "{1}    Your Choice: <4>");
}

TEST(TradingDesk, DispatchesAndDrawsTheMenuAfresh) {
  // Both trades are left at the stock prompt, once with "N" and once with "n", so no figures
  // change and each return draws a new menu page.
  auto t = Desk("100", {"", "1", "N", "2", "n", "3", "q", "", "4"});
  trading::TradingDesk(t->game);
  const auto& pages = t->door.pages();
  // Before the desk, its clear and the position make three pages; then come menu, purchase list,
  // menu, sale list, menu, calculator and menu, ten in all.
  ASSERT_EQ(pages.size(), 10u);
  EXPECT_EQ(pages[4].Texts()[0], "STOCK CODE               # AVAILABLE");
  EXPECT_EQ(pages[5].Texts()[0], "TRADEWYN:  Trading Menu");
  EXPECT_EQ(pages[6].Texts()[0], "STOCK CODE               HOLDINGS");
  EXPECT_EQ(pages[7].Texts()[0], "TRADEWYN:  Trading Menu");
  // The calculator prints in the colour of the trading menu's prompt.
  EXPECT_EQ(pages[8].Describe()[0], "{1}" + game::Cp437("╒") + game::Repeat("═", 23) +
                                        game::Cp437("╕"));
  EXPECT_EQ(pages[9].Texts()[0], "TRADEWYN:  Trading Menu");
}

}  // namespace
