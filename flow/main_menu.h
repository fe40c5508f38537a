// The main menu, the loop every call spends its time in.
#pragma once

namespace flow {
struct Game;

// Draws the menu, reads a choice and dispatches it, again and again; ends
// the run on "X" (changes recorded, door left) by throwing door::ProgramEnd.
[[noreturn]] void MainMenu(Game& game);

// One pass of the menu: returns after the chosen action.
void MainMenuPass(Game& game);

}  // namespace flow
