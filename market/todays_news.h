// Today's financial news: the top story, the index and the quote table.
#pragma once

namespace game {
struct Game;
}

namespace market {

// Shows the latest market day's top story, the index and its change since
// the day before, and one quote line per stock (Ask, HI, LO and the change
// from yesterday's price), then pauses. Reads the tables only.
void ShowTodaysNews(game::Game& game);

}  // namespace market
