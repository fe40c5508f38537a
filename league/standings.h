// The main menu's league entry: the league's top investors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "league/packet.h"

namespace game {
struct Game;
}

namespace league {

// Shows the league ranking the last market packet brought (league.dat):
// as of which league day and market date it is, then rank, player, board
// and net worth, one row each, then each board whose players it lacks or
// shows from an older report, and why; in the main menu's style, within 80
// columns and pages of 24 rows, each page ending in a pause. Names from
// other boards are cleaned as every text a caller sees. A league.dat that
// cannot be read is said in one line (and logged); the call goes on.
void ShowLeagueStandings(game::Game& game);

// "As of league day 5, the market of 01-07-2027", for the screen and the
// bulletin alike; `date` as it stands (the caller cleans it).
std::string StandingsAsOf(std::int64_t day, std::string_view date);

// Why a board stands apart from the ranking: "no report since 01-05-2027:
// players as they were then", "not yet in the market: no players shown".
std::string StandingReason(const BoardStanding& standing);

}  // namespace league
