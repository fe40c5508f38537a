// Recording changes: the only place the stock and player files are written.
#include "data/record_changes.h"

#include "data/data_files.h"
#include "flow/failure.h"
#include "flow/game.h"

namespace flow {

void RecordChanges(Game& game) {
  if (game.players.playerCount == 0) return;
  game.PrintLine("Recording changes...");
  Guarded(game, kLocWriteStockFile, [&] { data::WriteStockFile(game.stocks); });
  Guarded(game, kLocWritePlayerFile, [&] { data::WritePlayerFile(game.players); });
}

}  // namespace flow
