// Recording changes: the only place the stock and player files are written.
#include "game/record_changes.h"

#include "data/data_files.h"
#include "game/failure.h"
#include "game/game.h"

namespace game {

void RecordChanges(Game& game) {
  if (game.players.playerCount == 0) return;
  game.PrintLine("Recording changes...");
  Guarded(game, kLocWriteStockFile, [&] { data::WriteStockFile(game.stocks); });
  Guarded(game, kLocWritePlayerFile, [&] { data::WritePlayerFile(game.players); });
}

}  // namespace game
