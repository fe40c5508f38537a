// Top stock holders: who holds more than a given number of shares of a stock.
#pragma once

namespace game {
struct Game;
}

namespace reports {

// Asks for a stock (1 to 15) and a minimum number of shares (1 to 100000),
// each asked again until the answer is in range, then lists every player
// holding strictly more shares of that stock, in table order, and pauses.
// Reads the tables only.
void ShowTopHolders(game::Game& game);

}  // namespace reports
