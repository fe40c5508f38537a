// The three richest players.
#pragma once

namespace flow {
struct Game;
}

namespace reports {

// Ranks the players, shows the top three (always three lines), re-finds the
// caller's row and pauses.
void ShowTopInvestors(flow::Game& game);

}  // namespace reports
