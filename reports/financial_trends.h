// Financial trends: the five-day graph of the market index.
#pragma once

namespace game {
struct Game;
}

namespace reports {

// Draws the market index of the last five market days from the day file
// and pauses. Reads the day file only.
void ShowFinancialTrends(game::Game& game);

}  // namespace reports
