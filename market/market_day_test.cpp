// The market day with a fixed sequence of draws.
#include "market/market_day.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST_F(MarketDayTest, TellsItsFoldsAndSplitsInStockOrder) {
  dir.Write("news.dat", NewsFile({{3, {"Company 9 in trouble, sources say", "9,-20"}}}));
  t.game.Stock(5).price = "80";
  t.game.Stock(12).price = "90";
  t.random.draws = Draws(3, {{5, {0.5, 0.5}}, {12, {0.5, 0.5}}});
  std::vector<market::FoldOrSplit> made = {{1, false}};  // added to, never cleared
  market::MarketDay(t.game, data::ReadNewsFile(), &made);
  const std::vector<market::FoldOrSplit> expected = {{1, false}, {5, true}, {9, false}, {12, true}};
  EXPECT_EQ(made, expected);
  EXPECT_EQ(t.game.Stock(9).price, "50.00");
  EXPECT_EQ(t.game.Stock(12).sharesIssued, " 20000");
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

// A stock splits only above 75 and only on d = 7, which 7/15 <= r < 8/15
// draws: each edge from both sides, the price's too.
TEST_F(MarketDayTest, SplitAtTheEdgesOfItsPriceAndItsDraw) {
  struct Case {
    const char* price;
    double draw;
    bool splits;
  };
  const Case cases[] = {
      {"75.01", 7.5 / 15, true},
      {"80", std::nextafter(7.0 / 15, 0.0), false},
      {"80", 7.0 / 15, true},
      {"80", std::nextafter(8.0 / 15, 0.0), true},
      {"80", 8.0 / 15, false},
  };
  dir.Write("news.dat", NewsFile({}));
  for (const Case& c : cases) {
    TestGame fresh;
    fresh.game.Stock(6).price = c.price;
    fresh.random.draws = Draws(1, {{6, {0.5, c.draw}}});
    std::vector<market::FoldOrSplit> made;
    market::MarketDay(fresh.game, data::ReadNewsFile(), &made);
    EXPECT_EQ(made.size(), c.splits ? 1u : 0u) << c.price << " at " << c.draw;
    EXPECT_EQ(fresh.game.Stock(6).sharesIssued, c.splits ? " 20000" : "10000") << c.draw;
  }
}

// The low takes the price's text only when the price is below it: a price
// equal to its low, moved or halved by a split, leaves the low as written;
// a split doubles only holdings above 0, so a "0" stays as written too.
TEST_F(MarketDayTest, WhatEqualsItsEdgeStaysAsWritten) {
  dir.Write("news.dat", NewsFile({}));
  t.game.Stock(5).price = "80";
  t.game.Stock(5).lowPrice = "40";
  t.random.draws = Draws(1, {{5, {0.5, 0.5}}});
  market::MarketDay(t.game);
  EXPECT_EQ(t.game.Caller().holdings[4], "0");
  EXPECT_EQ(t.game.Stock(3).price, " 10");
  EXPECT_EQ(t.game.Stock(3).lowPrice, "10");
  EXPECT_EQ(t.game.Stock(5).price, " 40");
  EXPECT_EQ(t.game.Stock(5).lowPrice, "40");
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

// One stock's day, worked out by hand. The move c is a whole number of cents
// at single precision and the old price is the price at single precision;
// every other step is double, and prices, trends and changes are written
// with 16 significant digits. Single values below are exact.
//
// 50, trend 0, r .501: n = 501 - 500 = 1; c = single(.01) = 10737418 / 2^30
//   = .00999999977648258209228515625; 50 + 0 + c = 50.009999999776482582...
//   -> " 50.00999999977648" (a double move would give " 50.01").
//   trend (50.00999999977648 - 50) / 4 = .00249999994412 -> 2.499999944120646E-03;
//   change 4 x that = .009999999776482584.
// 23.37, trend -.15, r .1235: n = -377; c = single(-3.77) = -3.769999980926513671875;
//   23.37 - .15 + c = 19.450000019073488... -> " 19.45000001907349";
//   old = single(23.37) = 23.3700008392333984375;
//   trend (19.45000001907349 - 23.37000083923340) / 4 = -.98000020503997...
// 10.1, trend 0, r .5005: c = 0, price stays 10.1, but the old price is
//   single(10.1) = 10.1000003814697265625: trend (10.1 - 10.10000038146973) / 4
//   = -9.53674317294428E-08, change -3.814697269177714E-07.
// 1234.567, trend 2.5, r .9995: n = 499; c = single(4.99) = 4.9899997711181640625;
//   1234.567 + 2.5 + c = 1242.0569997711181713... -> " 1242.056999771118";
//   old = single(1234.567) = 1234.5670166015625; trend (1242.056999771118 -
//   1234.5670166015625) / 4 = 1.8724957923888...
// .01, trend 0, r .4995: n = -1; c = -.00999999977648258209228515625;
//   .01 + c = 2.2351741811588166E-10 (a double move would give 0);
//   old = single(.01) = c negated; trend (2.235174181158817E-10 - .00999999977648258) / 4.
// 7.3, trend 1.1, r .7775, story +2.37: n = 277; c = single(2.77) =
//   2.769999980926513671875; 7.3 + 1.1 + c = 11.169999980926514 ->
//   " 11.16999998092651", read back and + 2.37 = 13.53999998092651 (the
//   story adds to the text as written); old = single(7.3) = 7.30000019073486328125;
//   trend (13.53999998092651 - 7.300000190734863) / 4 = 1.5599999475479118.
TEST(MarketDayPrecision, MoveIsWholeCentsAtSinglePrecisionAndTheRestDouble) {
  TempDir dir;
  dir.Write("news.dat", NewsFile({{2, {"Company 1 strikes oil", "1,2.37"}}}));
  struct Case {
    const char* price;
    const char* trend;
    double r;
    int story;
    const char* new_price;
    const char* new_trend;
    const char* day_change;
  };
  const Case cases[] = {
      {"50", "0", 0.501, 1, " 50.00999999977648", " 2.499999944120646E-03",
       " 9.999999776482584E-03"},
      {"23.37", "-.15", 0.1235, 1, " 19.45000001907349", "-.9800002050399774",
       "-3.92000082015991"},
      {"10.1", "0", 0.5005, 1, " 10.1", "-9.536743172944284E-08", "-3.814697269177714E-07"},
      {"1234.567", "2.5", 0.9995, 1, " 1242.056999771118", " 1.872495792388861",
       " 7.489983169555444"},
      {".01", "0", 0.4995, 1, " 2.235174181158817E-10", "-2.499999888241291E-03",
       "-9.999999552965164E-03"},
      {"7.3", "1.1", 0.7775, 2, " 13.53999998092651", " 1.559999947547912",
       " 6.239999790191648"},
  };
  for (const Case& c : cases) {
    TestGame t;
    data::Stock& st = t.game.Stock(1);
    st.price = c.price;
    st.trend = c.trend;
    t.random.draws = Draws(c.story, {{1, {c.r, 0.0}}});
    market::MarketDay(t.game);
    EXPECT_EQ(st.price, c.new_price) << c.price;
    EXPECT_EQ(st.trend, c.new_trend) << c.price;
    EXPECT_EQ(st.dayChange, c.day_change) << c.price;
    EXPECT_EQ(st.price1DayAgo, c.price) << c.price;
  }
}

// 80, trend 0, r .501: price 80 + single(.01) = 80.00999999977648258 ->
// " 80.00999999977648"; halved 40.00499999988824 -> 4000.4999... cents,
// so 40.00. A double move (80.01000000000001, halved 40.005000000000005)
// would announce 40.01.
TEST(MarketDayPrecision, SplitAnnouncesTheCentOfTheSinglePrecisionMove) {
  TempDir dir;
  dir.Write("news.dat", NewsFile({}));
  TestGame t;
  t.game.Stock(1).price = "80";
  t.random.draws = Draws(1, {{1, {0.501, 0.5}}});
  market::MarketDay(t.game);
  EXPECT_EQ(t.game.day.topStory, "Company 1 splits 2 for 1 at 40.00");
  EXPECT_EQ(t.game.Stock(1).price, " 40.00499999988824");
  EXPECT_EQ(t.game.Stock(1).highPrice, " 80.00999999977648");
}

// Prices that stay put (trend 0, move 0). The index sum is rounded to single
// precision after each addition: 581.25, 1026.510009765625,
// 1621.300048828125, 2345.300048828125, 2936.130126953125, 3388.9501953125,
// 3575.790283203125, 3798.2802734375, 4700.1904296875, 5568.4404296875,
// 6157.66064453125, 6702.470703125, 7142.58056640625, 8063.50048828125,
// 8569.0908203125; / 15 = 571.27272135... -> single 571.272705078125, " 571.2727".
// The exact sum 8569.09 taken to single once (8569.08984375) would give
// 571.27265625, " 571.2726".
TEST(MarketDayPrecision, IndexSumIsRoundedAfterEveryAddition) {
  TempDir dir;
  dir.Write("news.dat", NewsFile({}));
  const char* prices[] = {"581.25", "445.26", "594.79", "724.00", "590.83",
                          "452.82", "186.84", "222.49", "901.91", "868.25",
                          "589.22", "544.81", "440.11", "920.92", "505.59"};
  TestGame t;
  for (int s = 1; s <= 15; ++s) t.game.Stock(s).price = prices[s - 1];
  t.random.draws = Draws(1);
  market::MarketDay(t.game);
  EXPECT_EQ(t.game.day.indexToday, " 571.2727");
}

// Stock 1 changes by .5000000020000001, stock 2 by .500000001. The running
// best takes stock 1's change at single precision, exactly .5, so stock 2's
// smaller rise beats it; a best kept in double would stay with stock 1.
TEST(MarketDayPrecision, RunningBestIsSinglePrecision) {
  TempDir dir;
  dir.Write("news.dat", NewsFile({}));
  TestGame t;
  t.game.Stock(1).trend = ".500000002";
  t.game.Stock(2).trend = ".500000001";
  t.random.draws = Draws(1);
  market::MarketDay(t.game);
  EXPECT_EQ(t.game.Stock(1).dayChange, " .5000000020000001");
  EXPECT_EQ(t.game.Stock(2).dayChange, " .500000001");
  EXPECT_EQ(t.game.day.watchStock, " 2");
}

}  // namespace
