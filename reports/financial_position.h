// The caller's financial position: every stock held at today's price, the
// cash, and the net worth, which is stored back into the caller's entry.
#pragma once

namespace game {
struct Game;
}

namespace reports {

// Shows the screen for game.Caller() and ends with a Pause. Replaces the
// caller's NetWorth entry with the freshly computed net worth.
void ShowFinancialPosition(game::Game& game);

}  // namespace reports
