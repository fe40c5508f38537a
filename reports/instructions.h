// Instructions: two pages of fixed text on the main-menu choices.
#pragma once

namespace game {
struct Game;
}

namespace reports {

// Shows the two pages, each closed by a pause. Reads and changes nothing.
void ShowInstructions(game::Game& game);

}  // namespace reports
