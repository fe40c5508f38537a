// The title screen shown at the start of every call.
#pragma once

#include "flow/settings.h"

namespace game {
struct Game;
}

namespace flow {

// 79 columns, 22 rows: banner, a framed bar chart beside the credits panel,
// and the game's name in block letters.
void ShowTitleScreen(game::Game& game, const Settings& settings);

}  // namespace flow
