// Stock statistics: the five-day price graph of one stock.
#pragma once

namespace game {
struct Game;
}

namespace reports {

// Asks which stock to graph, showing the numbered list of names on "L" or
// "l" and asking again after any answer outside 1 to 15; then draws the
// stock's price over the last five market days and pauses. Reads the
// tables only.
void ShowStockStatistics(game::Game& game);

}  // namespace reports
