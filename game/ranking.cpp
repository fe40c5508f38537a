// The ranking of players, which also fixes their order in the player file.
#include "game/ranking.h"

#include <utility>

#include "game/game.h"

namespace game {

void SortPlayersByNetWorth(game::Game& game) {
  const int count = game.players.playerCount;
  for (int p = 1; p <= count - 1; ++p) {
    int m = p;
    for (int i = p + 1; i <= count; ++i)
      if (game.NetWorth(m) < game.NetWorth(i)) m = i;
    std::swap(game.NetWorth(m), game.NetWorth(p));
    std::swap(game.Row(m), game.Row(p));
  }
}

void RefindCaller(game::Game& game) {
  for (int i = 1; i <= game.players.playerCount; ++i)
    if (game.Row(i).playerName == game.callerName) game.callerRow = i;
}

}  // namespace game
