// Instructions: two pages of fixed text on the main-menu choices, and a
// third on the league's entry on a board in a league.
#pragma once

namespace game {
struct Game;
}

namespace reports {

// Shows the two pages, each closed by a pause. Reads and changes nothing.
void ShowInstructions(game::Game& game);
// The same, with the league's page after them when `league`.
void ShowInstructions(game::Game& game, bool league);

}  // namespace reports
