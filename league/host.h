// The host's side of a league: the league folder and the league day.
//
// The league folder (apart from every game folder) holds the league's
// market in the game's own layouts (stock.dat, dayfile.dat, news.dat; no
// players of its own: trduser.dat with none), the member list
// (members.dat: number, name, FTN address, public key), what each board
// last reported (reports/NNN.dat), what the host has allotted and sent
// (allotments.dat), the host's keys, and bad/ for packets set aside.
#pragma once

#include <string>
#include <vector>

#include "league/packet.h"

namespace game {
struct Game;
}

namespace league {

struct Member {
  int board = 0;
  std::string name;
  std::string address;   // FTN zone:net/node[.point]
  PublicKey key;
};

// Runs one league day in the league folder (the working directory), as one
// whole change of that folder: the reports that arrived are taken in (a
// board that sent none keeps its last), the boards' price rises added to
// the prices, the game's own market day run once on the league's tables,
// free shares allotted under the shares rule, and a market packet written
// for every board. Returns the packets' file names, in board order.
std::vector<std::string> LeagueDay(game::Game& game);

}  // namespace league
