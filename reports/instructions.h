// Instructions: two pages of fixed text on the main-menu choices.
#pragma once

namespace flow {
struct Game;
}

namespace reports {

// Shows the two pages, each closed by a pause. Reads and changes nothing.
void ShowInstructions(flow::Game& game);

}  // namespace reports
