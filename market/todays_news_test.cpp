// Today's news: the story and index lines and the fixed quote columns.
#include "market/todays_news.h"

#include <gtest/gtest.h>

#include "tests/support/test_game.h"

namespace {

using testing_support::TestGame;

// The quote line of an untouched "Company s Cnn" stock priced 10 all round.
std::string PlainQuote(int s) {
  // Numbers below 10 get a 0 in the code, so the code is three characters for every stock:
  // "Company 6 C06" has 13 characters and "Company 15 C15" has 14.
  const std::string head = "Company " + std::to_string(s) + (s < 10 ? " C0" : " C") +
                           std::to_string(s);
  // The 36 counts the blank between name and code, which kNameWidth leaves out, so 13 characters
  // are followed by 23 blanks. The amounts string begins with a blank because " 10.00" is five
  // characters right-aligned in six.
  return "{6}" + head + std::string(36 - head.size(), ' ') +
         " 10.00     10.00      10.00       0.00";
}

// Each stock set up here drives one edge of QuoteLine: a name too long for its field, amounts
// wider than six characters, and a name that fills the field exactly. The remaining stocks keep
// the fixture's values and show the plain layout.
TEST(TodaysNews, ShowsStoryIndexAndQuoteTableInFixedColumns) {
  // The single empty answer is for the pause that ends the screen.
  TestGame t({""});
  t.game.day.topStory = "Widgets rally on rumours";
  t.game.day.indexToday = " 41.5";
  t.game.day.index1DayAgo = "40.25";
  data::Stock& wide = t.game.Stock(1);  // 36 + 4 characters: 5 past the column
  wide.companyName = "Intercontinental Widget Holdings Ltd";
  wide.stockCode = "IWHL";
  // Name, code, ask, high, low, and the price a day ago.
  const auto quote = [&](int s, const char* name, const char* code, const char* price,
                         const char* high, const char* low, const char* ago) {
    data::Stock& stock = t.game.Stock(s);
    stock.companyName = name;
    stock.stockCode = code;
    stock.price = price;
    stock.highPrice = high;
    stock.lowPrice = low;
    stock.price1DayAgo = ago;
  };
  // Column keeps the last six characters: "1 234.50" becomes "234.50", and 999.999 rounds to "1
  // 000.00" and becomes "000.00". The change, 1234.5 - 1400 = -165.50, loses its sign the same
  // way.
  quote(2, "Big Co", "BIG", "1234.5", "1300", "999.999", "1400");  // every amount 1 000.00 or more
  // "-100.00" has seven characters, so the minus sign is the one that is cut off.
  quote(3, "Drop Co", "DRP", "50", "150", " 50", "150");           // a change of exactly -100
  quote(4, "Dip Co", "DIP", ".01", "100", ".01", "100");           // -99.99 fits with its sign
  // 32 + 3 = 35 is not below kNameWidth, so no fill is added, yet with the blank between them the
  // text is 36 long and the amounts still start in their usual place.
  data::Stock& exact = t.game.Stock(5);  // name and code exactly 35
  exact.companyName = "Thirty Two Character Company Inc";
  exact.stockCode = "TTC";

  market::ShowTodaysNews(t.game);

  std::vector<std::string> expected = {
      "{7}From the wires today...",
      "{7}Today's top news story",
      "{1}Widgets rally on rumours",
      "{7}On the markets the index is:  41.50",
      "{7}Change from yesterday is:  1.25",
      "",
      "{6}Individual stocks read:               Ask        HI         LO        CHG",
      "{6}Intercontinental Widget Holdings Ltd IWHL 10.00     10.00      10.00       0.00",
      "{6}Big Co BIG                          234.50    300.00     000.00     165.50",
      "{6}Drop Co DRP                          50.00    150.00      50.00     100.00",
      "{6}Dip Co DIP                            0.01    100.00       0.01     -99.99",
      "{6}Thirty Two Character Company Inc TTC 10.00     10.00      10.00       0.00",
  };
  // Stocks 6 to 15 were not touched above.
  for (int s = 6; s <= 15; ++s) expected.push_back(PlainQuote(s));
  expected.push_back("");
  expected.push_back("{1k}Press [ENTER] to continue...<>");
  EXPECT_EQ(t.door.LastPage().Describe(), expected);
  // The first page is what stood before the clear, the second is the news screen.
  EXPECT_EQ(t.door.pages().size(), 2u);  // one clear screen
}

TEST(TodaysNews, StandardColumnsStartAtCharacter37) {
  TestGame t({""});
  market::ShowTodaysNews(t.game);
  // Seven lines come before the table: two headings, the story, the index, its change, a blank and
  // the column titles. Stock 1 is therefore at index 7 and stock 2 at index 8.
  const std::string line = t.door.LastPage().Texts().at(8);  // stock 2
  EXPECT_EQ(line.size(), 74u);
  EXPECT_EQ(line.substr(36, 6), " 10.00");
  // Each start is the previous start plus six for the amount and the gap after it: 36 + 6 + 4 =
  // 46, 46 + 6 + 5 = 57, 57 + 6 + 5 = 68. The last amount ends at 74, the line length.
  EXPECT_EQ(line.substr(46, 6), " 10.00");
  EXPECT_EQ(line.substr(57, 6), " 10.00");
  EXPECT_EQ(line.substr(68, 6), "  0.00");
}

TEST(TodaysNews, IndexChangeReadsMissingOrBadValuesAsZero) {
  struct Case {
    std::string today, yesterday, index_line, change_line;
  };
  // The last case shows that the index lines do not go through Column: an amount wider than six
  // characters appears in full.
  const Case cases[] = {
      {" 41.5", "", "41.50", "41.50"},          // a fresh day file
      {" 41.5", "not yet", "41.50", "41.50"},
      {"", "", "0.00", "0.00"},
      {"40", "41.5", "40.00", "-1.50"},
      {"1e999", "1e999", "0.00", "0.00"},      // corrupt: no amount to show
      {"1234567.891", " 0", "1 234 567.89", "1 234 567.89"},
  };
  for (const Case& c : cases) {
    // A new game for each case keeps pages and answers of one case out of the next.
    TestGame t({""});
    t.game.day.indexToday = c.today;
    t.game.day.index1DayAgo = c.yesterday;
    market::ShowTodaysNews(t.game);
    const std::vector<std::string> texts = t.door.LastPage().Texts();
    EXPECT_EQ(texts.at(3), "On the markets the index is:  " + c.index_line) << c.today;
    EXPECT_EQ(texts.at(4), "Change from yesterday is:  " + c.change_line)
        << c.today << " / " << c.yesterday;
  }
}

}  // namespace
