// The main menu's league entry: the league's top investors.
#pragma once

namespace game {
struct Game;
}

namespace league {

// Shows the league ranking the last market packet brought (league.dat):
// rank, player, board and net worth, one row each, in the main menu's
// style and within 80 columns, then pauses. Names from other boards are
// cleaned as every text a caller sees. A league.dat that cannot be read
// is said in one line (and logged); the call goes on.
void ShowLeagueStandings(game::Game& game);

}  // namespace league
