// The market day: once per calendar date, before the first caller of the day
// is logged on, every price moves and the day file is rewritten.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "data/tables.h"
#include "game/shared_tables.h"

namespace game {
struct Game;
}

namespace market {

// A fold or split the market day made, in the order made.
struct FoldOrSplit {
  int stock = 0;  // 1 to 15
  bool split = false;
  bool operator==(const FoldOrSplit&) const = default;
};

// Runs one market day on the tables: draws the top story from `news`,
// moves, folds and splits the stocks, updates the index, the stock to watch
// and the archive. Writes nothing: the caller writes stock.dat, trduser.dat
// and dayfile.dat as one change. A league's host passes `made` to learn the
// day's folds and splits (its members apply them to their own players).
// The draws are seeded from `seed`, which a market day started by a timer
// gives (game::SystemSeed); without one, from the seconds since midnight,
// as the first caller of a date starts it.
void MarketDay(game::Game& game, const data::NewsTable& news,
               std::vector<FoldOrSplit>* made = nullptr,
               std::optional<std::uint32_t> seed = std::nullopt);

// The same, reading news.dat first. A missing or short news.dat is a
// failure before anything has changed.
void MarketDay(game::Game& game);

// One change of the shared files (game::ChangeTables) with today's market
// day made first when it is due, by whichever node or tool comes first on a
// new date. news.dat is read outside the lock, by `read_news`, only when a
// market day turns out to be due; the change is then made again on a fresh
// read. `then(ran)` makes the rest of the change and says what it writes
// (kAllThree to keep a market day that ran). `seed` as for MarketDay.
void ChangeWithMarketDay(game::Game& game, int location,
                         const std::function<data::NewsTable()>& read_news,
                         const std::function<game::Touches(bool ran)>& then,
                         const std::function<void(int)>& before_failure = {},
                         std::optional<std::uint32_t> seed = std::nullopt);

// Fold of stock s (1 to 15): re-issued at 50.00, every holding wiped.
void FoldStock(game::Game& game, int s);

// Two-for-one split of stock s (1 to 15).
void SplitStock(game::Game& game, int s);

}  // namespace market
