// A member board's side of a league: applying a market packet to the game
// folder, and the board's report to the host.
//
// league.dat (the member's league state, the game's own file) holds the
// last market packet applied (day and sequence), the league ranking with
// the board names and why boards stand apart from it, the prices the
// board's players traded on when its last report was made, and whether the
// first call since the packet was applied has seeded the random source.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/file_system.h"
#include "game/shared_tables.h"
#include "league/league_settings.h"
#include "league/packet.h"

namespace game {
struct Game;
}

namespace league {

struct LeagueState {
  std::int64_t appliedDay = 0;
  std::int64_t appliedSequence = 0;
  std::int64_t reportSequence = 0;      // the last report made
  bool seeded = true;                   // false until the first call after an apply
  std::vector<RankedInvestor> ranking;
  std::vector<BoardName> boards;
  std::vector<BoardStanding> standings;  // the boards the ranking lacks or shows from old reports
  // The league's prices as the last packet applied gave them, so that the
  // failed purchases' rises since are what a report carries.
  std::array<std::string, data::kStockCount> appliedPrices;
  // The league these marks are of; empty in a file made before it was kept.
  std::string league;
  // The last packet applied before the board left the league: a board that
  // joins it again applies only later ones, so no old allotment comes back.
  std::int64_t leftSequence = 0;
  // The league's shares issued, as the last packet applied gave them: what
  // the board's market gets back when it leaves.
  std::array<double, data::kStockCount> leagueIssued{};
  // The signature of the last packet applied (128 hex digits; empty in a
  // file made before it was kept): the very packet, should it come again
  // (a receive stopped before it took it out of the inbound), is known.
  std::string appliedSignature;
  bool operator==(const LeagueState&) const = default;
};

// league.dat's text and back; the reader is bounded like every data file
// (data::FileError: kMissing when there is none, kBadContent naming the
// line of a damaged one). The text refuses a name holding a line end
// (kCannotWrite), as the data files do.
std::string LeagueStateText(const LeagueState& state);
LeagueState ReadLeagueState(const std::string& path = kLeagueFile,
                            data::FileSystem& fs = data::SystemFileSystem());

// A member board's game folder (the working directory): twy.ini's [league]
// names a league and league.dat says the board has applied a market packet
// (or cannot be read). A board that has joined but applied none yet, even
// one that has reported, is still a lone board's market. Its door runs no
// market day of its own, also while the other league settings are faulty
// (reported through `log`): a typing error must not make a member's market
// part from the league's.
bool IsMemberFolder(const std::string& settings_path,
                    const std::function<void(const std::string&)>& log);

// league.dat for a board leaving the league: nothing applied, the marks
// kept (its report sequence, the last packet it applied) so that a join of
// the same league goes on from them.
LeagueState LeftState(const LeagueState& state);

// league.dat for a board joining `league`: the marks of an earlier stay in
// the same league kept (`earlier`, when there is one), nothing applied.
LeagueState JoinedState(const std::optional<LeagueState>& earlier, const std::string& league);

// The board's stock table once it leaves: each stock's shares issued back
// to the league's (never below what its players hold), so its own market
// days go on with a whole market, not the last allotment.
void GiveBackMarket(data::StockTable& stocks, const data::PlayerTable& players,
                    const LeagueState& state);

// Inside the logon's change in a member folder (under the lock): when no
// call has seeded the random source since the last packet was applied,
// seeds it from the time of day as a market day does, and adds league.dat
// with the flag set to `extra`. A folder without league.dat adds nothing.
void SeedFirstCallAfterApply(game::Game& game, game::ExtraFiles& extra);

enum class ApplyResult {
  kApplied,
  kAlreadyApplied,  // the same or an older packet: nothing changed
  kAppliedBefore,   // the very packet applied last (same sequence and signature)
};

// Applies a market packet (already read and checked) to the game folder in
// the working directory as one change under the lock (game::ChangeTables,
// with league.dat as a fourth file): the market fields and the day file
// replaced, the events of the days not yet applied done to the board's
// players oldest first (folds wipe, splits double), sharesIssued set from
// the allotment (never below what the players hold, so none are free),
// sharesHeld from the board's players, league.dat updated. A board's first
// packet sells every holding into cash at the league's price (no
// commission), so the shares rule holds from the first day; so does one
// more than kMaxEventDays league days after the last applied, whose folds
// and splits no longer reach back to it. A packet whose
// sequence is not above the last applied, or whose day is before it,
// changes nothing; the last packet applied itself (its `signature`, as
// SignatureText gives it, the one kept) is kAppliedBefore. When applied,
// says so in one line through the door's log (twy.log) and in `log_line`
// when given (for the sysop's tool, whose door logs nowhere), saying so
// when its holdings were sold: the line is AppliedLinePrefix(the packet's
// header) and what it says of the sale.
ApplyResult ApplyMarketPacket(game::Game& game, const MarketPacket& packet,
                              std::string* log_line = nullptr,
                              const std::string& signature = {});
std::string AppliedLinePrefix(const Header& header);

// The board's report for the host, from the game folder as it is now
// (read under the lock), signed with `key` and written to `folder` in the
// change that raises league.dat's report sequence (making league.dat when
// there is none yet): a report is counted only with its file. The header's
// league day is the last one applied (0 before the first packet); it was
// made at game.clock's date and time.
// `text` signs it: the door, which links this file, never signs.
using ReportText = std::function<std::string(const BoardReport&)>;
BoardReport MakeBoardReport(game::Game& game, const LeagueSettings& settings,
                            const ReportText& text, const std::string& folder);
inline BoardReport MakeBoardReport(game::Game& game, const LeagueSettings& settings,
                                   const SecretKey& key, const std::string& folder) {
  return MakeBoardReport(
      game, settings, [&](const BoardReport& report) { return BoardReportText(report, key); },
      folder);
}

}  // namespace league
