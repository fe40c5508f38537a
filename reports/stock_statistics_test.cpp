// Stock statistics: the question, the list and the price graph of a stock.
#include "reports/stock_statistics.h"

#include <gtest/gtest.h>

#include "game/cp437.h"
#include "tests/support/test_game.h"

namespace {

using game::Cp437;
using game::Repeat;
using testing_support::TestGame;

// Plays whole sessions of the report through TestGame and compares the recorded screen pages. The
// scripted strings answer the prompts in order: first the stock question, possibly several times,
// and last the closing pause. A cleared screen starts a new page, so the number of pages also
// shows how often the question was drawn. Descriptions carry colour marks in braces, while Texts
// gives the bare characters used for column checks.
const std::string kPrompt = "View statistics for which stock [1..15], `L' for list ";

TEST(StockStatistics, GraphsTheChosenStocksFiveDays) {
  TestGame t({"3", ""});
  data::Stock& stock = t.game.Stock(3);
  stock.companyName = "Charlie Chemicals";
  stock.price4DaysAgo = "0";
  stock.price3DaysAgo = "12.34";
  stock.price2DaysAgo = "100";
  stock.price1DayAgo = "120";
  stock.price = " 7.5";  // 4.5 columns: halves go up
  reports::ShowStockStatistics(t.game);
  EXPECT_EQ(t.door.pages().size(), 2u);
  // Bars take 60 columns per 100 of price: 12.34 gives 7.4 and so 7 columns, 100 gives 60, and 120
  // gives 72, running past the 60-column axis. A price of 0 draws no bar.
  EXPECT_EQ(t.door.LastPage().Describe(),
            (std::vector<std::string>{
                "{2k}" + kPrompt + "<3>",
                "",
                "{4}           Graph for:  {1/7}Charlie Chemicals",
                "{4}           ----------",
                "",
                "{2}          " + Cp437("║"),
                "{2}4 Days Ago" + Cp437("║") + "{6}0.00",
                "{2}3 Days Ago" + Cp437("║") + "{3+}" + Repeat("▒", 7) + "12.34",
                "{2}2 Days Ago" + Cp437("║") + Repeat("▓", 60) + "100.00",
                "{2}Yesterday " + Cp437("║") + "{1}" + Repeat("░", 72) + "120.00",
                "{2}Today-----" + Cp437("║") + "{4}" + Repeat("▒", 5) + "7.50",
                "{2}          " + Cp437("╚") + Repeat("═", 60),
                "",
                "{2}           0" + std::string(56, ' ') + "100",
                "",
                "{1k}Press [ENTER] to continue...<>",
            }));
  EXPECT_EQ(t.game.state().PauseSetting, 12);
}

TEST(StockStatistics, ABarOf100EndsUnderTheScalesLastDigit) {
  TestGame t({"1", ""});
  t.game.Stock(1).price = "100";
  reports::ShowStockStatistics(t.game);
  const std::vector<std::string> texts = t.door.LastPage().Texts();
  const std::string& today = texts.at(10);
  const std::string& scale = texts.at(13);
  // The search starts at offset 11 to pass the ten-character label and the one-byte border.
  EXPECT_EQ(today.find_first_not_of(Cp437("▒"), 11), 71u);  // bar in columns 12 to 71
  EXPECT_EQ(scale.substr(68, 3), "100");                      // columns 69 to 71
  EXPECT_EQ(scale.find('0'), 11u);                            // column 12
  EXPECT_EQ(texts.at(11).size(), 71u);                        // the axis ends there too
}

TEST(StockStatistics, ListShowsNumberedNamesThenAsksAgainOnAClearedScreen) {
  // Each list request takes two answers, the letter and its pause, before the question comes
  // again.
  TestGame t({"L", "", "l", "", "2", ""});
  t.game.Stock(12).companyName = "Lima Logistics";
  reports::ShowStockStatistics(t.game);
  ASSERT_EQ(t.door.pages().size(), 4u);
  std::vector<std::string> list = {"{2k}" + kPrompt + "<L>", ""};
  for (int s = 1; s <= 15; ++s) {
    const std::string number = (s < 10 ? " " : "") + std::to_string(s);
    list.push_back("{2k}[" + number + "]  " + t.game.Stock(s).companyName);
  }
  list.insert(list.end(), {"", "{1k}Press [ENTER] to continue...<>", "", ""});
  EXPECT_EQ(t.door.pages()[1].Describe(), list);
  EXPECT_EQ(t.door.pages()[1].Texts().at(13), "[12]  Lima Logistics");
  EXPECT_EQ(t.door.pages()[2].Describe().at(0), "{2k}" + kPrompt + "<l>");
  EXPECT_EQ(t.door.pages()[3].Describe().at(0), "{2k}" + kPrompt + "<2>");
  EXPECT_EQ(t.door.pages()[3].Texts().at(2), "           Graph for:  Company 2");
}

TEST(StockStatistics, AnswerIsRoundedToTheNearestStock) {
  struct Case {
    std::string answer;
    int stock;
  };
  // In single precision 0.9999999999 is exactly 1 and 15.0000001 exactly 15, so both are in range.
  // Blanks inside an answer are ignored, which makes " 1 2 " stock 12.
  const Case cases[] = {{"2.6", 3},  {"2.5", 3},         {"2.4", 2},         {"1", 1},
                        {"14.5", 15}, {"0.9999999999", 1}, {"15.0000001", 15}, {" 1 2 ", 12}};
  for (const Case& c : cases) {
    TestGame t({c.answer, ""});
    reports::ShowStockStatistics(t.game);
    EXPECT_EQ(t.door.LastPage().Texts().at(2),
              "           Graph for:  Company " + std::to_string(c.stock))
        << c.answer;
  }
}

TEST(StockStatistics, BadAnswersAskAgainOnAClearedScreen) {
  // 0.6 is refused although it would round to 1, so rounding cannot lift an answer into range. The
  // list letter must stand alone: a blank beside it or a second letter makes it a bad answer.
  const std::vector<std::string> bad = {"",     "abc",   "-3",    "0",     "0.6",  "16",
                                        "15.5", "1e40",  "-1e40", "nan",   "inf",  "list",
                                        " L",   "LL",    "l ",    std::string(80, '9')};
  for (const std::string& answer : bad) {
    TestGame t({answer, "3", ""});
    reports::ShowStockStatistics(t.game);
    // The refused question has a page of its own, and the graph follows on the next one.
    ASSERT_EQ(t.door.pages().size(), 3u) << answer;
    EXPECT_EQ(t.door.pages()[1].Describe(),
              (std::vector<std::string>{"{2k}" + kPrompt + "<" + answer + ">"}));
    EXPECT_EQ(t.door.pages()[2].Texts().at(2), "           Graph for:  Company 3") << answer;
  }
}

}  // namespace
