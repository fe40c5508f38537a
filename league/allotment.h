// The shares rule: how the host allots each stock's shares to the boards.
//
// A board trades on its allotment (its stock.dat sharesIssued), so its
// players hold at most that. The host counts for each board its potential
// cap: the largest allotment it may still be trading on (the packet its
// last report says it applied and every packet sent to it since, and the
// shares issued that report traded on: a board that applied an allotment
// below its holdings keeps them issued) or the holdings it reported, if
// more. The host takes no report claiming more than that
// (league/report_check.h). Room is what no board can be using:
// issued less every potential. A new allotment may rise above a board's
// potential only into that room; one below it is sent at once but counts
// only once the board's report shows it applied. So the shares held on all
// boards together never exceed the shares issued, however packets travel.
//
// A board the host removes gets no more packets, but it may go on trading
// on the last allotment it applied for as long as it keeps that market.
// So its potential cap at the removal (its kept allotments and its last
// reported holdings, in today's shares) stays out of the room, doubled by
// each split, until a fold of the stock frees it: the fold re-issues the
// stock, and the removed board's shares of the old issue could come back
// into the league's count only with a packet applied after an add-board,
// which carries the fold and wipes them (or, for a board more than
// kMaxEventDays behind, which no packet reaches back to, sells every
// holding). A board added again trades on what was held back until its
// report shows it applied a packet sent since.
#pragma once

#include <vector>

namespace league {

// Holdings at this share of the allotment in use or more: the board wants more.
inline constexpr double kNearCap = 0.9;
// A board that wants more gets this many parts of the free shares to
// another board's one.
inline constexpr int kWantWeight = 3;

// One board's standing in one stock, in today's shares.
struct BoardStake {
  double held = 0;       // the holdings it last reported (0 before it applied a packet)
  double potential = 0;  // the largest allotment it may still trade on, or `held` if more
  bool wants = false;    // failed purchases since its last report, or holdings near its cap
};

// The largest of `caps` and `held`.
double PotentialCap(const std::vector<double>& caps, double held);

// The shares no board can be using: issued less every potential, never
// below 0.
double Room(double issued, const std::vector<BoardStake>& stakes);

// The next allotments of one stock, board by board in the order given.
// The free shares (issued less every board's holdings) are shared out in
// whole shares, a board that wants more getting kWantWeight parts; each
// board's allotment is its holdings plus its part. An allotment above the
// board's potential is cut to what the room allows, boards that want more
// served first, then in the order given. Never below a board's holdings.
std::vector<double> AllotStock(double issued, const std::vector<BoardStake>& stakes);

}  // namespace league
