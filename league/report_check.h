// What the host checks of a board report before it counts it.
//
// A signature proves which board spoke, not that it told the truth: a
// member's sysop holds the board's key and can sign anything. So the host
// measures every claim against its own books: no board holds or trades on
// more of a stock than the host let it (the largest allotment it may still
// trade on), its held line is the sum of its player rows, every number is
// one the game itself can reach, and no two of its players share a name.
// Its failed purchases' rises count up to a bound a league day, and a
// player richer than the host's bound stays out of the league ranking.
// The host sets both bounds in host.ini (league/host_mail.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/tables.h"
#include "league/packet.h"

namespace league {

// What 50 failed purchases at 0.10 bring: one board's rises of one stock
// in one league day count up to this many dollars by default.
inline constexpr double kDefaultMaxRise = 5.00;
// A rise is past the bound only by half a cent or more: 50 failed
// purchases add up to a hair over 5.00 (0.10 is the single-precision 0.1).
inline constexpr double kRiseSlack = 0.005;
// By default a player whose cash or net worth is above this many times the
// league's starting cash is kept out of the league ranking.
inline constexpr double kWealthTimesStartingCash = 1000;

// The bounds the host sets on what a board may claim.
struct ClaimBounds {
  double maxRise = kDefaultMaxRise;  // dollars, per board, stock and league day
  double maxWealth = 0;              // dollars; 0: kWealthTimesStartingCash x starting cash
  bool operator==(const ClaimBounds&) const = default;
};

// The words every refusal of the check carries, so that the set-aside list
// can tell a board's claims refused from a packet damaged on its way.
inline constexpr const char* kCheckFailed = "fails the host's check";

// A share count per stock.
using StockCounts = std::array<double, data::kStockCount>;

// `counts` of a report made on the market of `applied_day`, in today's
// shares: doubled for each split since; with `folds_wipe`, 0 for a stock
// folded since (its holdings go when the board applies the fold).
StockCounts InTodaysShares(const StockCounts& counts, std::int64_t applied_day,
                           const std::vector<StockEvent>& events, bool folds_wipe);

// The board's holdings as the host counts them, in today's shares; 0 for a
// report made before the board applied a market packet (its lone market's
// holdings are not the league's).
StockCounts HeldToday(const BoardReport* report, const std::vector<StockEvent>& events);

// The shares issued the board trades on by its report, in today's shares
// (a fold leaves them: the board trades on them until it applies it); 0
// before it applied a market packet. Applying a smaller allotment than its
// players hold leaves a board this many, so it may buy back what it sells.
StockCounts IssuedToday(const BoardReport* report, const std::vector<StockEvent>& events);

// The most of each stock a board may hold or trade on now: the largest of
// `allotments` (those of the packets sent to it that it may still trade
// on, in today's shares) and of what its last report taken (`last`, may be
// null) traded on.
StockCounts TradingCaps(const std::vector<StockCounts>& allotments, const BoardReport* last,
                        const std::vector<StockEvent>& events);

// Why the report's claims do not fit the books, as one line ("player 1
// (Ann Light) holds 999999 of stock 5, more than the 20000 the board may
// trade on"); empty when they fit. `caps` are TradingCaps; they bind only a
// report made on a market packet.
std::string ClaimRefusal(const BoardReport& report, const StockCounts& caps,
                         const std::vector<StockEvent>& events);

// The cash or net worth above which a player stays out of the ranking.
double WealthBound(const ClaimBounds& bounds, const data::DayFile& league_day);

// A player kept out of the ranking, and why.
struct RankedOut {
  int board = 0;
  std::string playerName;
  std::string why;  // "cash 1000000000000000" or "a net worth of 1000000000000000"
  bool operator==(const RankedOut&) const = default;
};

// Whether the player is beyond `bound`; `why` then names the claim.
bool BeyondWealthBound(const ReportedPlayer& player, double bound, std::string* why = nullptr);

// A count or amount as the refusals and log lines show it: the shortest
// text that reads back as the same number, in plain digits below 10^16
// ("999999", "5000.5", "1000000000000000"), with an exponent above.
std::string CountText(double value);
std::string CountText(float value);  // a net worth

}  // namespace league
