// Writing the stock and player tables back on the way out.
#pragma once

namespace game {
struct Game;
}

namespace game {

// Prints "Recording changes..." and writes stock.dat and trduser.dat as
// they are now, as one change. Does nothing at all when there are no
// players. A file that cannot be written is a fatal failure; the files keep
// their old content.
void RecordChanges(Game& game);

}  // namespace game
