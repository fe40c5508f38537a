// Writing the stock and player tables back on the way out.
#pragma once

namespace game {
struct Game;
}

namespace game {

// Prints "Recording changes..." and rewrites stock.dat, then trduser.dat,
// each replaced whole. Does nothing at all when there are no players.
// A file that cannot be written is a fatal failure; the file keeps its old
// content.
void RecordChanges(Game& game);

}  // namespace game
