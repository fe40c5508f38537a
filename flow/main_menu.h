// The main menu, the loop every call spends its time in.
#pragma once

namespace game {
struct Game;
}

namespace flow {

// Draws the menu, reads a choice and dispatches it, again and again; ends
// the run on "X" (changes recorded, door left) by throwing door::ProgramEnd.
// In a league (`league`) the menu has one more entry, the league standings.
[[noreturn]] void MainMenu(game::Game& game, bool league = false);

// One pass of the menu: returns after the chosen action.
void MainMenuPass(game::Game& game, bool league = false);

}  // namespace flow
