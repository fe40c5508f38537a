// The RPN calculator: main-menu item 7 and trading-menu item 3.
//
// Four single-precision registers, whole-number entries up to 100000, results
// shown as money. It sets no colour of its own, so it prints in the colour of
// the menu prompt that called it, and it touches no game data.
#pragma once

namespace game {
struct Game;
}

namespace trading {

// Runs the calculator from a fresh, zeroed stack until "Q" or "q".
void RpnCalculator(game::Game& game);

}  // namespace trading
