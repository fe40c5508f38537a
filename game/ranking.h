// Ranking players by net worth.
#pragma once

namespace game {
struct Game;
}

namespace game {

// Selection sort of rows 1 to playerCount, largest net worth first; whole
// rows move together with their net worth. Not stable: of equal net worths
// the first met is taken, so rows A, B, C worth 5, 5, 7 end as C, B, A.
// Leaves callerRow alone; see RefindCaller.
void SortPlayersByNetWorth(game::Game& game);

// Whether rows 1 to playerCount are in the order the sort leaves them as
// they are: each net worth a number, none above the one before.
bool Ranked(game::Game& game);

// callerRow becomes the last row whose playerName equals callerName
// exactly; unchanged when none does.
void RefindCaller(game::Game& game);

}  // namespace game
