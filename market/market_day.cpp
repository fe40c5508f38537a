// The market day: prices move by trend, a random amount and the day's top
// story; stocks below zero fold, some above 75 split; the index, the stock
// to watch and the news archive follow, and the day file is written last.
// Stock and player changes reach the disk only when the call records them.
#include "market/market_day.h"

#include <cmath>
#include <optional>
#include <string>

#include "data/data_files.h"
#include "data/number_text.h"
#include "game/failure.h"
#include "game/format_amount.h"
#include "game/game.h"

namespace market {
namespace {

using data::NumberText;
using data::ValueOf;

// Runs a day's trading on the tables in memory: seed, story, archive, then the stocks in number
// order, then the index. The fields are text, so each step reads a number and writes text back,
// and later steps see the digits as written. Folds and splits replace the top story, so the last
// one of the day stays the headline. ChangeWithMarketDay wraps the day and the caller's own edits
// in one change of the shared tables.
constexpr double kTrendFactor = 0.25;
constexpr double kSplitPrice = 75;
constexpr int kSplitDraw = 7;

// floor(r * n) as a whole number from 0 to n - 1.
int DrawBelow(game::Game& game, int n) {
  return static_cast<int>(std::floor(game.random.Next() * n));
}

std::string ArchiveEntry(game::Game& game) {
  return game.clock.TodayDateText() + "---" + game.day.topStory;
}

void ShiftArchive(game::Game& game) {
  auto& archive = game.day.newsArchive;
  for (std::size_t i = 0; i + 1 < archive.size(); ++i) archive[i] = archive[i + 1];
  archive.back() = ArchiveEntry(game);
}

void ShiftPriceHistory(data::Stock& st) {
  // Oldest first, so each value is copied before it is overwritten; MoveStock calls this before it
  // changes the price.
  st.price4DaysAgo = st.price3DaysAgo;
  st.price3DaysAgo = st.price2DaysAgo;
  st.price2DaysAgo = st.price1DayAgo;
  st.price1DayAgo = st.price;
}

// A whole number of cents from -5.00 to 4.99, held at single precision: a
// move of 0.01 is 0.00999999977648258, and the new price keeps those digits.
float RandomMove(game::Game& game) {
  return static_cast<float>(DrawBelow(game, 1000) - 500) / 100.0f;
}

void MoveStock(game::Game& game, int s, const data::NewsStory& story,
               std::vector<FoldOrSplit>* made) {
  data::Stock& st = game.Stock(s);
  const float move = RandomMove(game);
  ShiftPriceHistory(st);
  const float old_price = data::SingleValueOf(st.price);
  st.price = NumberText(ValueOf(st.price) + ValueOf(st.trend) + static_cast<double>(move));
  // A story number outside 1 to 15 matches no stock and moves nothing.
  if (ValueOf(story.storyStock) == s)
    st.price = NumberText(ValueOf(st.price) + ValueOf(story.storyChange));
  // The trend is a quarter of the whole move, story included, and is added to the next day's
  // price: 10 to 13 gives .75, and a day change of 3.
  st.trend = NumberText((ValueOf(st.price) - static_cast<double>(old_price)) * kTrendFactor);
  st.dayChange = NumberText(ValueOf(st.trend) * 4);
  if (ValueOf(st.price) < 0) {
    FoldStock(game, s);
    if (made) made->push_back({s, false});
  }
  // Taken before a split, so the high keeps the unhalved price: a stock split at 80 can show a
  // high of 80 and a low of 40.
  if (ValueOf(st.price) > ValueOf(st.highPrice)) st.highPrice = st.price;
  if (ValueOf(st.price) < ValueOf(st.lowPrice)) st.lowPrice = st.price;
  // Drawn even when the stock folded or is too cheap to split, so each stock uses two draws and
  // later stocks' moves don't depend on earlier outcomes.
  const int d = DrawBelow(game, 15);
  if (ValueOf(st.price) > kSplitPrice && d == kSplitDraw) {
    SplitStock(game, s);
    if (made) made->push_back({s, true});
  }
}

// The index and the stock that rose most; 0 when none rose.
void IndexAndWatch(game::Game& game) {
  float index_sum = 0;
  float best = 0;
  int watch = 0;
  for (int s = 1; s <= data::kStockCount; ++s) {
    const data::Stock& st = game.Stock(s);
    index_sum = data::ToSingle(static_cast<double>(index_sum) + ValueOf(st.price));
    const double change = ValueOf(st.dayChange);
    // Starting from 0 rules out stocks that fell or stood still. A stock that folded or split
    // today has its change set to zero, so it is not picked either.
    if (change > best) {
      best = data::ToSingle(change);
      watch = s;
    }
  }
  data::DayFile& day = game.day;
  day.index4DaysAgo = day.index3DaysAgo;
  day.index3DaysAgo = day.index2DaysAgo;
  day.index2DaysAgo = day.index1DayAgo;
  day.index1DayAgo = day.indexToday;
  day.indexToday = NumberText(index_sum / 15.0f);
  day.watchStock = NumberText(static_cast<float>(watch));
}

}  // namespace

void FoldStock(game::Game& game, int s) {
  data::Stock& st = game.Stock(s);
  game.day.topStory = st.companyName + " folds.  All is lost.  Re-issued at $50.00.";
  st.sharesHeld = "0";
  st.highPrice = "50.00";
  st.lowPrice = "50.00";
  st.dayChange = "0.00";
  st.trend = "0";
  st.price = "50.00";
  // Rows and stocks count from 1, holdings from 0.
  for (int r = 1; r <= game.players.playerCount; ++r) game.Row(r).holdings[s - 1] = "0";
}

void SplitStock(game::Game& game, int s) {
  data::Stock& st = game.Stock(s);
  const std::string halved = NumberText(ValueOf(st.price) * 0.5);
  game.day.topStory = st.companyName + " splits 2 for 1 at " + game::FormatAmount(halved);
  st.price = halved;
  // Must follow the new topStory, which ArchiveEntry copies; it replaces today's entry instead of
  // shifting the archive again.
  game.day.newsArchive.back() = ArchiveEntry(game);
  st.sharesIssued = NumberText(ValueOf(st.sharesIssued) * 2);
  st.sharesHeld = NumberText(ValueOf(st.sharesHeld) * 2);
  for (int r = 1; r <= game.players.playerCount; ++r) {
    std::string& holding = game.Row(r).holdings[s - 1];
    if (ValueOf(holding) > 0) holding = NumberText(ValueOf(holding) * 2);
  }
  if (ValueOf(st.price) < ValueOf(st.lowPrice)) st.lowPrice = st.price;
  st.dayChange = "0";
  st.trend = "0";
}

void MarketDay(game::Game& game, const data::NewsTable& news,
               std::vector<FoldOrSplit>* made, std::optional<std::uint32_t> seed) {
  game.day.lastMarketDate = game.clock.TodayDateText();
  // Tests whether a seed was given, not its value, so a seed of 0 is used as it is.
  game.random.Seed(seed ? *seed : static_cast<std::uint32_t>(game.clock.SecondsSinceMidnight()));
  const data::NewsStory& story = news[DrawBelow(game, data::kNewsStories)];
  game.day.topStory = story.storyText;
  // Must come after topStory is set and before the stocks move, or a split would overwrite the
  // previous day's entry.
  ShiftArchive(game);
  for (int s = 1; s <= data::kStockCount; ++s) MoveStock(game, s, story, made);
  IndexAndWatch(game);
}

void ChangeWithMarketDay(game::Game& game, int location,
                         const std::function<data::NewsTable()>& read_news,
                         const std::function<game::Touches(bool ran)>& then,
                         const std::function<void(int)>& before_failure,
                         std::optional<std::uint32_t> seed) {
  const std::string today = game.clock.TodayDateText();
  std::optional<data::NewsTable> news;
  // At most two passes: the first may find the day due without news and change nothing, the second
  // has the news. If another node ran the day in between, due is false on the second pass and
  // then(false) still makes the caller's change.
  for (;;) {
    bool needs_news = false;
    game::ChangeTables(
        game, location,
        [&] {
          const bool due = today != game.day.lastMarketDate;
          if (due && !news) {
            needs_news = true;
            return game::Touches::kNothing;
          }
          if (due) MarketDay(game, *news, nullptr, seed);
          return then(due);
        },
        before_failure);
    if (!needs_news) return;
    news = read_news();
  }
}

void MarketDay(game::Game& game) {
  data::NewsTable news;
  game::Guarded(game, game::kLocReadNewsFile,
                [&] { news = data::ReadNewsFile(data::kNewsFile, *game.fileSystem); });
  MarketDay(game, news);
}

}  // namespace market
