// The title screen shown at the start of every call.
#pragma once

namespace flow {
struct Game;

// 79 columns, 22 rows: banner, a framed bar chart beside the credits panel,
// and the game's name in block letters.
void ShowTitleScreen(Game& game);

}  // namespace flow
