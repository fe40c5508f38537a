// The host's side of a league: the league folder and the league day.
//
// The league folder (apart from every game folder) holds the league's
// market in the game's own layouts (stock.dat, dayfile.dat, news.dat; no
// players of its own: trduser.dat with none), the member list
// (members.dat: number, name, FTN address, public key), what each board
// last reported (reports/NNN.dat), what the host has allotted and sent
// (allotments.dat), the host's keys, and bad/ for packets set aside.
// league/league_folder.h names the files.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/file_change.h"
#include "data/file_system.h"
#include "league/league_folder.h"
#include "league/packet.h"
#include "league/report_check.h"

namespace game {
struct Game;
}

namespace league {

struct LeagueDayResult {
  std::int64_t day = 0;                 // the league day just run
  std::vector<StockEvent> events;       // its folds and splits
  std::vector<std::string> packets;     // paths of the market packets, in board order
  std::vector<RankedOut> rankedOut;     // players the ranking left out, beyond the bound
};

// Runs one league day in the league folder (the working directory), as one
// whole change of that folder: the reports that arrived are taken in (a
// board that sent none keeps its last), the boards' price rises added to
// the prices, the game's own market day run once on the league's tables,
// free shares allotted under the shares rule, and a market packet written
// for every member into sent/. The ranking leaves out every player whose
// cash or net worth is beyond the bounds' WealthBound (result's rankedOut).
// nullopt, changing nothing, when today's league day has run already
// (game.clock's date). Throws data::FileError or LeagueFolderError
// (league/league_folder.h). Every file call goes through game.fileSystem.
// Packets of earlier days are then removed from sent/, also when today's
// has run already (a run stopped after its change).
// The market day's draws are seeded from `seed`: the nightly job runs at
// the same minute every night, so it takes one from game::SystemSeed.
std::optional<LeagueDayResult> LeagueDay(game::Game& game, std::uint32_t seed,
                                         const ClaimBounds& bounds = {});

// A report's rises of one stock that took the board past the bound of its
// league day.
struct RiseClamp {
  int stock = 0;         // 1 to 15
  double reported = 0;   // what the report added
  double counted = 0;    // the board's rises of the stock this league day, now
  bool operator==(const RiseClamp&) const = default;
};

// Takes in a board report that arrived (the packet's text) as one change:
// checked against the sending board's key and against the host's books
// (ClaimRefusal), stored as its last report, its price rises kept for the
// next league day up to bounds.maxRise a stock (each rise cut short is
// added to `clamps` when given). Returns the board's number. Throws
// PacketError, naming why, for a packet that is not a report of this league
// to the host from a member, fails its signature or bounds, is no newer
// than the last report taken from that board, or names a market packet
// never sent to it; a refusal of its claims names the report, the board and
// the check, with kCheckFailed. Nothing is changed then: the board keeps
// its last good report.
int TakeReport(const std::string& text, data::FileSystem& fs = data::SystemFileSystem(),
               const ClaimBounds& bounds = {}, std::vector<RiseClamp>* clamps = nullptr);

// Takes board reports in one after another as parts of one change of the
// league folder: `folder` and `change` are those ChangeLeagueFolder gives
// its apply, which commits them after Finish. Each report is checked as
// TakeReport checks it, against the folder as the reports before it left
// it; of the stored reports only its own board's is read back and
// checked, once, so a night's reports cost what they are, not their
// square.
//
// A receive takes its packets out of the inbound once the change is
// made, so a run stopped before that finds them again: a report it took
// is then known as taken already while it is its board's last, and
// after that by taken.dat, which keeps the reports taken or found taken
// by the last receive that took any, where a later one of the same board
// replaced them.
class ReportIntake {
 public:
  ReportIntake(LeagueFolder& folder, data::FileChange& change, const ClaimBounds& bounds = {},
               data::FileSystem& fs = data::SystemFileSystem());

  // Whether `text` is the very report the folder took from its board
  // before (its last report, byte for byte, taken by this intake or
  // before; or one taken.dat keeps, of its signature and checked with the
  // board's key): one a receive stopped before it took it out left there.
  // False for anything that is not a report to the host. `head` is the
  // text's, read once for this and Take.
  bool TakenAlready(const std::string& text, const PacketHead& head);

  // Takes `text` in as TakeReport does, throwing as it does (the folder
  // then as it was); returns the board's number.
  int Take(const std::string& text, std::vector<RiseClamp>* clamps = nullptr);
  int Take(const std::string& text, const PacketHead& head,
           std::vector<RiseClamp>* clamps = nullptr);

  // Adds taken.dat to the change when a report was taken.
  void Finish();

 private:
  const BoardReport* Last(int board);
  const std::vector<TakenReport>& Kept();

  LeagueFolder& folder_;
  data::FileChange& change_;
  ClaimBounds bounds_;
  data::FileSystem& fs_;
  std::map<int, std::optional<BoardReport>> last_;  // the stored reports read back so far
  std::optional<std::vector<TakenReport>> kept_;    // taken.dat, once read
  std::vector<TakenReport> seen_;                   // taken, or found taken, here
  bool took_ = false;
};

// What a removal did: the member as it was, and the shares the league
// holds back for it, per stock, in today's shares.
struct RemovedBoard {
  Member member;
  std::array<double, data::kStockCount> heldBack{};
};

// What AddBoard did.
enum class AddedBoard {
  kNew,       // a member now
  kHeldBack,  // a member again, with shares still held back for it (below)
  kAlready,   // this very board was a member already (an add-board run again): nothing changed
};

// Makes `member` a member of the league, as one whole change of the league
// folder. kHeldBack when the board was removed before and the league still
// holds shares back for it: they stay so until its report shows it applied
// a market packet sent from now on (it may still trade on them). Its
// report marks went with its old key, so its reports are taken from
// sequence 1 again. Throws LeagueFolderError, changing nothing, when the
// number or the key is another member's already.
AddedBoard AddBoard(const Member& member, data::FileSystem& fs = data::SystemFileSystem());

// Puts board `board` out of the league as one whole change of the league
// folder (the working directory): it leaves members.dat, so the host
// forgets its key (its reports are then refused as a stranger's, and a
// later add-board needs the key again), gets no more market packets and
// is never late; its last report is dropped (its players leave the
// ranking) and so are the price rises it reported and that were not added
// yet. What it may still trade on stays out of the room, as one
// kHeldBackDay line in its book (league/allotment.h says until when): per
// stock, the largest of the allotments sent to it that it may still trade
// on and what its last report showed it held. Then its packets of the last
// league day leave sent/. Throws LeagueFolderError, changing nothing, when
// `board` is no member (or was removed already).
RemovedBoard RemoveBoard(int board, data::FileSystem& fs = data::SystemFileSystem());

// The boards' last reports as stored, each read and checked with its
// member's key; one that no longer checks (the board's key was changed
// since) or whose board is no member counts as none.
std::map<int, BoardReport> StoredReports(const LeagueFolder& folder);

// The league's top investors from the boards' last reports (boards that
// have applied a market packet): richest first, ties by board number and
// then name; at most kRankingSize. A player whose cash or net worth is
// beyond `wealth_bound` is left out, and added to `ranked_out` when given.
std::vector<RankedInvestor> LeagueRanking(const std::map<int, BoardReport>& reports,
                                          double wealth_bound,
                                          std::vector<RankedOut>* ranked_out = nullptr);

}  // namespace league
