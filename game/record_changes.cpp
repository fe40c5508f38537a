// Recording changes on the way out.
#include "game/record_changes.h"

#include "game/failure.h"
#include "game/game.h"
#include "game/shared_tables.h"

namespace game {

void RecordChanges(Game& game) {
  if (game.players.playerCount == 0) return;
  game.PrintLine("Recording changes...");
  // Every change is already on disk; this writes the files as they stand,
  // which also settles any change another node left unfinished.
  // While no other node changed them and they hold what the call holds,
  // that needs no lock; the call's end settles what another left.
  ChangeTablesIfNeeded(
      game, kLocWriteRecording, [&game] { return TablesDifferFromFiles(game); },
      [] { return Touches::kStockAndPlayers; });
}

}  // namespace game
