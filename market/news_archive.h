// The news archive: the top stories of the last ten market days.
#pragma once

namespace game {
struct Game;
}

namespace market {

// Shows the ten archive lines of the day file, oldest first, each as a date
// line and a story line, then pauses. Reads the day file only.
void ShowNewsArchives(game::Game& game);

}  // namespace market
