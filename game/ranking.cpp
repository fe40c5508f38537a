// The ranking of players, which also fixes their order in the player file.
#include "game/ranking.h"

#include <cmath>
#include <utility>
#include <vector>

#include "game/game.h"

namespace game {

// A selection sort, whose order among equal net worths the ranking keeps:
// run on the rows' places, and the rows moved once to where it put them.
void SortPlayersByNetWorth(game::Game& game) {
  const int count = game.players.playerCount;
  if (count < 2) return;
  if (static_cast<std::size_t>(count) > game.players.rows.size()) {
    // Rows missing: as the sort always did, which fails at the first.
    for (int p = 1; p <= count - 1; ++p) {
      int m = p;
      for (int i = p + 1; i <= count; ++i)
        if (game.NetWorth(m) < game.NetWorth(i)) m = i;
      std::swap(game.NetWorth(m), game.NetWorth(p));
      std::swap(game.Row(m), game.Row(p));
    }
    return;
  }
  std::vector<int> place(static_cast<std::size_t>(count));
  for (int p = 1; p <= count; ++p) place[static_cast<std::size_t>(p - 1)] = p;
  float* worth = &game.NetWorth(count) - (count - 1);  // NetWorth(1) on, checked to count
  for (int p = 0; p < count - 1; ++p) {
    int m = p;
    for (int i = p + 1; i < count; ++i)
      if (worth[m] < worth[i]) m = i;
    std::swap(worth[m], worth[p]);
    std::swap(place[static_cast<std::size_t>(m)], place[static_cast<std::size_t>(p)]);
  }
  std::vector<data::Player> sorted;
  sorted.reserve(static_cast<std::size_t>(count));
  for (const int from : place) sorted.push_back(std::move(game.Row(from)));
  for (int p = 1; p <= count; ++p) game.Row(p) = std::move(sorted[static_cast<std::size_t>(p - 1)]);
}

bool Ranked(game::Game& game) {
  const int count = game.players.playerCount;
  if (static_cast<std::size_t>(count) > game.players.rows.size()) return false;
  for (int r = 1; r <= count; ++r)
    if (std::isnan(game.NetWorth(r)) || (r > 1 && game.NetWorth(r - 1) < game.NetWorth(r)))
      return false;
  return true;
}

void RefindCaller(game::Game& game) {
  for (int i = 1; i <= game.players.playerCount; ++i)
    if (game.Row(i).playerName == game.callerName) game.callerRow = i;
}

}  // namespace game
