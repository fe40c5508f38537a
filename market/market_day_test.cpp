// The market day with a fixed sequence of draws.
#include "market/market_day.h"

#include <gtest/gtest.h>

#include "data/data_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TempDir;
using testing_support::TestGame;

// Ninety stories moving nothing, except the ones given.
std::string NewsFile(const std::map<int, std::pair<std::string, std::string>>& special) {
  std::string text;
  for (int k = 1; k <= 90; ++k) {
    auto it = special.find(k);
    if (it != special.end()) {
      text += it->second.first + "\r\n" + it->second.second + "\r\n";
    } else {
      text += "Story " + std::to_string(k) + "\r\n0,0\r\n";
    }
  }
  return text;
}

// Draws for a market day: the story, then for each stock its move and its
// split draw. A move draw of 0.5 moves by 0.00; a split draw of 0 never
// splits, 0.5 gives d = 7.
std::vector<double> Draws(int story, std::map<int, std::pair<double, double>> per_stock = {}) {
  std::vector<double> draws = {(story - 1 + 0.5) / 90.0};
  for (int s = 1; s <= 15; ++s) {
    auto it = per_stock.find(s);
    draws.push_back(it != per_stock.end() ? it->second.first : 0.5);
    draws.push_back(it != per_stock.end() ? it->second.second : 0.0);
  }
  return draws;
}

struct MarketDayTest : ::testing::Test {
  TempDir dir;
  TestGame t;
  void SetUp() override {
    t.game.day.lastMarketDate = "01-04-2027";
    for (int i = 0; i < 10; ++i) t.game.day.newsArchive[i] = "archive " + std::to_string(i + 1);
    t.game.day.indexToday = " 10";
    t.game.day.index1DayAgo = " 9";
    t.AddCaller("Jane Doe", "100");
  }
};

TEST_F(MarketDayTest, FoldSplitIndexWatchAndArchive) {
  dir.Write("news.dat", NewsFile({{3, {"Company 2 in trouble, sources say", "2,-20"}}}));
  t.game.Stock(5).price = "80";
  t.game.Stock(5).highPrice = "80";
  t.game.Stock(5).lowPrice = "80";
  t.game.Stock(5).sharesHeld = "30";
  t.game.Caller().holdings[1] = "12";
  t.game.Caller().holdings[4] = "30";
  t.random.draws = Draws(3, {{1, {0.7, 0.0}}, {5, {0.5, 0.5}}});

  market::MarketDay(t.game);

  EXPECT_EQ(t.random.used, 31u);
  EXPECT_EQ(t.random.seeds, std::vector<std::uint32_t>{36000});
  const data::Stock& rose = t.game.Stock(1);
  EXPECT_EQ(rose.price, " 12");
  EXPECT_EQ(rose.trend, " .5");
  EXPECT_EQ(rose.dayChange, " 2");
  EXPECT_EQ(rose.highPrice, " 12");
  EXPECT_EQ(rose.price1DayAgo, "10");

  const data::Stock& folded = t.game.Stock(2);
  EXPECT_EQ(folded.price, "50.00");
  EXPECT_EQ(folded.highPrice, "50.00");
  EXPECT_EQ(folded.lowPrice, "50.00");
  EXPECT_EQ(folded.dayChange, "0.00");
  EXPECT_EQ(folded.trend, "0");
  EXPECT_EQ(folded.sharesHeld, "0");
  EXPECT_EQ(folded.sharesIssued, "10000");
  EXPECT_EQ(t.game.Caller().holdings[1], "0");

  const data::Stock& split = t.game.Stock(5);
  EXPECT_EQ(split.price, " 40");
  EXPECT_EQ(split.lowPrice, " 40");
  EXPECT_EQ(split.highPrice, "80");
  EXPECT_EQ(split.sharesIssued, " 20000");
  EXPECT_EQ(split.sharesHeld, " 60");
  EXPECT_EQ(split.trend, "0");
  EXPECT_EQ(split.dayChange, "0");
  EXPECT_EQ(t.game.Caller().holdings[4], " 60");

  const data::DayFile& day = t.game.day;
  EXPECT_EQ(day.lastMarketDate, "01-05-2027");
  EXPECT_EQ(day.topStory, "Company 5 splits 2 for 1 at 40.00");
  EXPECT_EQ(day.newsArchive[0], "archive 2");
  EXPECT_EQ(day.newsArchive[8], "archive 10");
  EXPECT_EQ(day.newsArchive[9], "01-05-2027---Company 5 splits 2 for 1 at 40.00");
  // 12 + 50 + 40 + twelve stocks at 10, over 15.
  EXPECT_EQ(day.indexToday, " 14.8");
  EXPECT_EQ(day.index1DayAgo, " 10");
  EXPECT_EQ(day.index2DaysAgo, " 9");
  EXPECT_EQ(day.watchStock, " 1");

  // The logon writes the day's three files as one change.
  EXPECT_FALSE(dir.Exists("dayfile.dat"));
  EXPECT_FALSE(dir.Exists("stock.dat"));
}

TEST_F(MarketDayTest, StoryNamingNoStockMovesNothingAndNoRiseMeansNoTip) {
  for (const char* stock : {"0", "16", "abc"}) {
    dir.Write("news.dat", NewsFile({{90, {"Quiet day, nothing to report", std::string(stock) + ",9"}}}));
    TestGame fresh;
    fresh.random.draws = Draws(90);
    market::MarketDay(fresh.game);
    EXPECT_EQ(fresh.game.day.topStory, "Quiet day, nothing to report") << stock;
    for (int s = 1; s <= 15; ++s) EXPECT_EQ(fresh.game.Stock(s).price, " 10") << stock;
    EXPECT_EQ(fresh.game.day.watchStock, " 0");
    EXPECT_EQ(fresh.game.day.indexToday, " 10");
  }
}

TEST_F(MarketDayTest, StoryMovesItsStockAndTheTrendCarriesOn) {
  dir.Write("news.dat", NewsFile({{7, {"Company 9 wins a contract", "9,4.5"}}}));
  t.game.Stock(9).trend = "1";
  t.random.draws = Draws(7, {{9, {0.25, 0.0}}});  // move -2.50
  market::MarketDay(t.game);
  // 10 + 1 - 2.5 + 4.5 = 13; trend (13 - 10) / 4.
  EXPECT_EQ(t.game.Stock(9).price, " 13");
  EXPECT_EQ(t.game.Stock(9).trend, " .75");
  EXPECT_EQ(t.game.Stock(9).dayChange, " 3");
  EXPECT_EQ(t.game.day.watchStock, " 9");
}

TEST_F(MarketDayTest, PriceOfExactlySeventyFiveNeverSplitsAndZeroNeverFolds) {
  dir.Write("news.dat", NewsFile({}));
  t.game.Stock(3).price = "75";
  t.game.Stock(4).price = "0";
  t.random.draws = Draws(1, {{3, {0.5, 0.5}}, {4, {0.5, 0.5}}});
  market::MarketDay(t.game);
  EXPECT_EQ(t.game.Stock(3).price, " 75");
  EXPECT_EQ(t.game.Stock(4).price, " 0");
  EXPECT_EQ(t.game.day.topStory, "Story 1");
}

TEST_F(MarketDayTest, MissingOrShortNewsChangesNothing) {
  for (const std::string& news : {std::string(), std::string("Only one story\r\n1,2\r\n")}) {
    if (!news.empty()) dir.Write("news.dat", news);
    TestGame fresh;
    fresh.game.day.lastMarketDate = "01-04-2027";
    const data::StockTable before = fresh.game.stocks;
    EXPECT_THROW(market::MarketDay(fresh.game), door::ProgramEnd);
    EXPECT_EQ(fresh.game.day.lastMarketDate, "01-04-2027");
    EXPECT_EQ(fresh.game.stocks[0].price, before[0].price);
    EXPECT_FALSE(dir.Exists("dayfile.dat"));
  }
}

}  // namespace
