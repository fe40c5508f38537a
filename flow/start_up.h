// One call from start to end.
#pragma once

namespace game {
struct Game;
}

namespace flow {

// Hands the game's identity to the door link, installs the failure
// handler, opens the door, shows the title screen, logs the caller on,
// announces dividends, shows the top investors and runs the main menu.
// Returns the program's exit status.
int RunCall(game::Game& game);

}  // namespace flow
