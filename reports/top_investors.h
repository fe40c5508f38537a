// The three richest players.
#pragma once

namespace game {
struct Game;
}

namespace reports {

// Ranks the players, shows the top three (always three lines), re-finds the
// caller's row and pauses.
void ShowTopInvestors(game::Game& game);

}  // namespace reports
