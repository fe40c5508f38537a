// The caller's financial position: every stock held at today's price, the
// cash, and the net worth, which is stored back into the caller's entry.
#pragma once

namespace flow {
struct Game;
}

namespace reports {

// Shows the screen for game.Caller() and ends with a Pause. Replaces the
// caller's NetWorth entry with the freshly computed net worth.
void ShowFinancialPosition(flow::Game& game);

// Recomputes the caller's NetWorth entry from cash and holdings at today's
// prices (the main menu does this on every pass).
void UpdateCallerNetWorth(flow::Game& game);

}  // namespace reports
