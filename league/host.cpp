// The host's league day and its intake of board reports, each one whole
// change of the league folder.
#include "league/host.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "data/bounded_file.h"
#include "data/data_files.h"
#include "data/file_error.h"
#include "data/net_worth.h"
#include "data/number_text.h"
#include "game/game.h"
#include "league/allotment.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "market/market_day.h"

namespace league {
namespace {

using data::ValueOf;

// The board's report as stored; one that no longer checks (the board's
// key was changed since) counts as none.
std::optional<BoardReport> StoredReport(const LeagueFolder& folder, int board) {
  const auto text = folder.reportTexts.find(board);
  const Member* member = folder.FindMember(board);
  if (text == folder.reportTexts.end() || !member) return std::nullopt;
  try {
    return ReadBoardReport(text->second, member->key);
  } catch (const PacketError&) {
    return std::nullopt;
  }
}

const BoardReport* ReportOf(const std::map<int, BoardReport>& reports, int board) {
  const auto it = reports.find(board);
  return it == reports.end() ? nullptr : &it->second;
}

// A sequence of 0 means no packet applied yet. Day 0 then makes EventsSince pick each kept event
// with a day above 0.
std::int64_t AppliedDayOf(const BoardReport* report) {
  return report && report->appliedSequence > 0 ? report->appliedDay : 0;
}

// A packet older than the one the board applied is no longer in use.
void DropConfirmed(BoardBook& book, const BoardReport* report) {
  if (!report || report->appliedSequence == 0) return;
  // With packets 4, 5 and 6 sent and 5 applied, 4 goes while 5 and 6 stay: 5 is then first, where
  // Allot looks for the allotment in use, and TakeReport can still match a report on either.
  std::erase_if(book.sent, [&](const SentAllotment& sent) {
    return sent.sequence < report->appliedSequence;
  });
}

// Rises of several boards add up on one stock: a price of 10 with rises of 2 and 3 goes to 12,
// then 15. Game::Stock counts from 1, pendingRises from 0.
void AddRises(LeagueFolder& folder, game::Game& game) {
  for (auto& [board, book] : folder.books) {
    for (int s = 1; s <= data::kStockCount; ++s) {
      const double rise = book.pendingRises[s - 1];
      if (rise <= 0) continue;
      const double raised = ValueOf(game.Stock(s).price) + rise;
      if (std::isfinite(raised)) game.Stock(s).price = data::NumberText(raised);
    }
  }
}

std::vector<StockEvent> DayEvents(std::int64_t day, const std::vector<market::FoldOrSplit>& made) {
  std::vector<StockEvent> events;
  for (const market::FoldOrSplit& event : made)
    events.push_back({day, event.stock, event.split ? EventKind::kSplit : EventKind::kFold});
  return events;
}

// A split doubles every allotment a board may still trade on; a fold
// leaves them (a board that has not applied it still trades on its cap).
void SplitAllotments(LeagueFolder& folder, const std::vector<StockEvent>& events) {
  // Stock numbers in events start at 1, array places at 0. A split of stock 3 turns a kept
  // allotment of 500 at place 2 into 1000.
  for (const StockEvent& event : events) {
    if (event.kind != EventKind::kSplit) continue;
    for (auto& [board, book] : folder.books)
      for (SentAllotment& sent : book.sent) sent.allotment[event.stock - 1] *= 2;
  }
}

// What a removed board holds back of a stock that folds is free from then
// on. The fold re-issues the stock, and the board's shares of it are of
// the old issue; they could come back into the league's count only by the
// board being added again and applying a market packet, and every packet
// it can get then carries the fold: its report is gone, so the events go
// back to the first day kept (EventsSince from 0), and the fold is after
// any market it applied. A board so far behind that a packet no longer
// reaches back to its market sells every holding instead
// (ApplyMarketPacket). A removed board holding nothing back is forgotten.
void ReleaseFolded(LeagueFolder& folder, const std::vector<StockEvent>& events) {
  for (const int board : folder.RemovedBoards()) {
    BoardBook& book = folder.books.at(board);
    for (const StockEvent& event : events)
      if (event.kind == EventKind::kFold)
        for (SentAllotment& sent : book.sent) sent.allotment[event.stock - 1] = 0;
    if (HeldBack(book) == std::array<double, data::kStockCount>{}) folder.books.erase(board);
  }
}

struct Allotments {
  std::map<int, std::array<double, data::kStockCount>> byBoard;
  std::array<double, data::kStockCount> held{};  // all boards together
};

Allotments Allot(LeagueFolder& folder, const game::Game& game,
                 const std::map<int, BoardReport>& reports,
                 const std::map<int, std::array<double, data::kStockCount>>& rises) {
  Allotments result;
  std::vector<StockCounts> held;
  std::vector<StockCounts> issued;
  for (const Member& member : folder.members) {
    held.push_back(HeldToday(ReportOf(reports, member.board), folder.events));
    issued.push_back(IssuedToday(ReportOf(reports, member.board), folder.events));
  }
  // A removed board may still trade on what it holds back: the members
  // share what is left.
  std::array<double, data::kStockCount> held_back{};
  for (const int board : folder.RemovedBoards())
    for (int s = 0; s < data::kStockCount; ++s) held_back[s] += HeldBack(folder.books.at(board))[s];
  for (int s = 0; s < data::kStockCount; ++s) {
    std::vector<BoardStake> stakes;
    for (std::size_t m = 0; m < folder.members.size(); ++m) {
      const int board = folder.members[m].board;
      const BoardBook& book = folder.Book(board);
      // What its last report traded on counts too: a board that applied an
      // allotment below its holdings may buy back what it sells since.
      std::vector<double> caps = {issued[m][s]};
      for (const SentAllotment& sent : book.sent) caps.push_back(sent.allotment[s]);
      BoardStake stake;
      stake.held = held[m][s];
      stake.potential = PotentialCap(caps, stake.held);
      // The allotment in use: the oldest kept, the one its report confirmed.
      const double in_use = book.sent.empty() ? 0 : book.sent.front().allotment[s];
      const auto rise = rises.find(board);
      stake.wants = (rise != rises.end() && rise->second[s] > 0) ||
                    (in_use > 0 && stake.held >= kNearCap * in_use);
      stakes.push_back(stake);
      result.held[s] += stake.held;
    }
    const std::vector<double> caps =
        AllotStock(std::max(ValueOf(game.stocks[s].sharesIssued) - held_back[s], 0.0), stakes);
    for (std::size_t m = 0; m < folder.members.size(); ++m)
      result.byBoard[folder.members[m].board][s] = caps[m];
  }
  return result;
}

// The events a board that applied day `applied` has still to apply,
// newest kept when there are more than a packet carries.
std::vector<StockEvent> EventsSince(const std::vector<StockEvent>& events, std::int64_t applied) {
  std::vector<StockEvent> since;
  for (const StockEvent& event : events)
    if (event.leagueDay > applied) since.push_back(event);
  constexpr std::size_t kMost = static_cast<std::size_t>(data::kStockCount) * kMaxEventDays;
  if (since.size() > kMost) since.erase(since.begin(), since.end() - kMost);
  return since;
}

std::vector<BoardName> BoardNames(const LeagueFolder& folder,
                                  const std::vector<RankedInvestor>& ranking,
                                  const std::vector<BoardStanding>& standings) {
  std::vector<BoardName> names;
  for (const Member& member : folder.members) {
    const bool ranked = std::any_of(ranking.begin(), ranking.end(), [&](const RankedInvestor& r) {
      return r.board == member.board;
    });
    const bool apart = std::any_of(standings.begin(), standings.end(),
                                   [&](const BoardStanding& b) { return b.board == member.board; });
    if (ranked || apart) names.push_back({member.board, member.name});
  }
  return names;
}

// "MM-DD-YYYY" as a number that sorts as the dates do; 0 for no date.
long DateKey(const std::string& date) {
  if (date.size() != 10) return 0;
  long month = 0, day = 0, year = 0;
  if (std::sscanf(date.c_str(), "%2ld-%2ld-%4ld", &month, &day, &year) != 3) return 0;
  return year * 10000 + month * 100 + day;
}

// Whether the board's report tells how its players stood once the market
// of the last league day (`host`, before the new day) had been traded: it
// applied that market, and it was made on a later date than that market's.
bool TellsTheLastMarket(const BoardReport& report, const HostState& host) {
  if (report.appliedDay < host.day) return false;
  const long made = DateKey(report.madeDate);
  return made == 0 || made > DateKey(host.lastDate);  // a report that says no date: its day
}

// The boards whose players the new ranking lacks or shows from an older
// report, and why; read before the day's count goes up.
std::vector<BoardStanding> BoardStandings(const LeagueFolder& folder,
                                          const std::map<int, BoardReport>& reports) {
  std::vector<BoardStanding> standings;
  for (const Member& member : folder.members) {
    const BoardReport* report = ReportOf(reports, member.board);
    if (!report) {
      standings.push_back({member.board, StandingKind::kNoReport, ""});
    } else if (report->appliedSequence == 0) {
      standings.push_back({member.board, StandingKind::kNotInMarket, ""});
    } else if (!TellsTheLastMarket(*report, folder.host)) {
      standings.push_back({member.board, StandingKind::kStale, report->madeDate});
    }
  }
  // A board the host's books still keep but the members no longer list.
  for (const auto& [board, book] : folder.books)
    if (!folder.FindMember(board)) standings.push_back({board, StandingKind::kLeft, ""});
  std::sort(standings.begin(), standings.end(),
            [](const BoardStanding& a, const BoardStanding& b) { return a.board < b.board; });
  return standings;
}

// The reports with each player's net worth at today's prices, their
// holdings folded or split as the days since the report did: a board whose
// report is old shows what its players hold is worth now, as every board
// shows its own once it applies today's market.
std::map<int, BoardReport> ValuedToday(std::map<int, BoardReport> reports,
                                       const data::StockTable& stocks,
                                       const std::vector<StockEvent>& events) {
  for (auto& [board, report] : reports) {
    if (report.appliedSequence == 0) continue;  // at its own market's prices: not ranked
    for (ReportedPlayer& player : report.players) {
      data::Player row;
      row.cash = player.cash;
      row.holdings = player.holdings;
      for (const StockEvent& event : events) {
        if (event.leagueDay <= report.appliedDay) continue;
        std::string& holding = row.holdings[event.stock - 1];
        if (event.kind == EventKind::kFold) {
          holding = "0";
        } else if (ValueOf(holding) > 0) {
          holding = data::NumberText(ValueOf(holding) * 2);
        }
      }
      const float worth = data::NetWorthOf(stocks, row);
      if (std::isfinite(worth)) player.netWorth = worth;
    }
  }
  return reports;
}

// The paths in sent/ of the market packets of league day `day`.
std::vector<std::string> PacketsOfDay(const LeagueFolder& folder, std::int64_t day) {
  // Rebuilds the names from the books. The header fields must match those LeagueDay gives its
  // packets, or DropOldPackets would unlink the day's own packets on a second run.
  std::vector<std::string> paths;
  for (const auto& [board, book] : folder.books)
    for (const SentAllotment& sent : book.sent)
      if (sent.day == day)
        paths.push_back(std::string(kSentFolder) + "/" +
                        PacketFileName({PacketKind::kMarket, folder.host.league, 0, board, day,
                                        sent.sequence}));
  return paths;
}

// Packets of earlier days in sent/, and new files a run cut short left.
void DropOldPackets(const std::vector<std::string>& kept, data::FileSystem& fs) {
  std::vector<std::string> names;
  if (fs.ListFolder(kSentFolder, names) != 0) return;
  for (const std::string& name : names) {
    const std::string path = std::string(kSentFolder) + "/" + name;
    if (std::find(kept.begin(), kept.end(), path) == kept.end()) fs.Unlink(path);
  }
}

}  // namespace

std::vector<RankedInvestor> LeagueRanking(const std::map<int, BoardReport>& reports,
                                          double wealth_bound,
                                          std::vector<RankedOut>* ranked_out) {
  std::vector<RankedInvestor> ranking;
  for (const auto& [board, report] : reports) {
    if (report.appliedSequence == 0) continue;
    for (const ReportedPlayer& player : report.players) {
      std::string why;
      if (BeyondWealthBound(player, wealth_bound, &why)) {
        if (ranked_out) ranked_out->push_back({board, player.playerName, why});
        continue;
      }
      ranking.push_back({player.playerName, board, player.netWorth});
    }
  }
  std::sort(ranking.begin(), ranking.end(), [](const RankedInvestor& a, const RankedInvestor& b) {
    if (a.netWorth != b.netWorth) return a.netWorth > b.netWorth;
    if (a.board != b.board) return a.board < b.board;
    return a.playerName < b.playerName;
  });
  if (ranking.size() > static_cast<std::size_t>(kRankingSize)) ranking.resize(kRankingSize);
  return ranking;
}

std::map<int, BoardReport> StoredReports(const LeagueFolder& folder) {
  std::map<int, BoardReport> reports;
  for (const auto& [board, text] : folder.reportTexts)
    if (auto report = StoredReport(folder, board)) reports[board] = std::move(*report);
  return reports;
}

std::optional<LeagueDayResult> LeagueDay(game::Game& game, std::uint32_t seed,
                                         const ClaimBounds& bounds) {
  std::optional<LeagueDayResult> result;
  std::vector<std::string> kept;  // the packets of the last day run
  ChangeLeagueFolder(
      [&](LeagueFolder& folder, data::FileChange& change) {
        const std::string today = game.clock.TodayDateText();
        if (folder.host.lastDate == today) {
          kept = PacketsOfDay(folder, folder.host.day);
          return false;
        }
        data::FileSystem& fs = *game.fileSystem;
        const SecretKey key = ReadSecretKeyFile(kHostKeyFile, fs);
        const data::NewsTable news = data::ReadNewsFile(data::kNewsFile, fs);
        game.stocks = data::ReadStockFile(data::kStockFile, fs);
        game.day = data::ReadDayFile(data::kDayFile, fs);
        game.players = data::PlayerTable{};  // the league's market has no players of its own
        const std::int64_t day = folder.host.day + 1;

        const std::map<int, BoardReport> reports = StoredReports(folder);
        const std::vector<BoardStanding> standings = BoardStandings(folder, reports);
        std::map<int, std::array<double, data::kStockCount>> rises;
        for (const Member& member : folder.members) {
          BoardBook& book = folder.Book(member.board);
          DropConfirmed(book, ReportOf(reports, member.board));
          rises[member.board] = book.pendingRises;
        }
        AddRises(folder, game);
        for (auto& [board, book] : folder.books) book.pendingRises = {};

        std::vector<market::FoldOrSplit> made;
        market::MarketDay(game, news, &made, seed);
        const std::vector<StockEvent> events = DayEvents(day, made);
        SplitAllotments(folder, events);
        ReleaseFolded(folder, events);
        folder.events.insert(folder.events.end(), events.begin(), events.end());
        std::erase_if(folder.events,
                      [&](const StockEvent& e) { return e.leagueDay <= day - kMaxEventDays; });

        const Allotments allotments = Allot(folder, game, reports, rises);
        for (int s = 0; s < data::kStockCount; ++s)
          game.stocks[s].sharesHeld = data::BareNumberText(allotments.held[s]);
        std::vector<RankedOut> ranked_out;
        const std::vector<RankedInvestor> ranking =
            LeagueRanking(ValuedToday(reports, game.stocks, folder.events),
                          WealthBound(bounds, game.day), &ranked_out);

        result.emplace();
        result->rankedOut = std::move(ranked_out);
        result->day = day;
        result->events = events;
        for (const Member& member : folder.members) {
          MarketPacket packet;
          packet.header = {PacketKind::kMarket, folder.host.league, 0, member.board, day,
                           ++folder.host.sequence};
          packet.stocks = game.stocks;
          packet.day = game.day;
          packet.events = EventsSince(folder.events, AppliedDayOf(ReportOf(reports, member.board)));
          packet.allotment = allotments.byBoard.at(member.board);
          packet.ranking = ranking;
          packet.boards = BoardNames(folder, ranking, standings);
          packet.standings = standings;
          const std::string path = std::string(kSentFolder) + "/" + PacketFileName(packet.header);
          change.Replace(path, MarketPacketText(packet, key));
          folder.Book(member.board).sent.push_back(
              {day, packet.header.sequence, packet.allotment});
          result->packets.push_back(path);
        }
        change.Replace(data::kStockFile, data::StockFileText(game.stocks));
        change.Replace(data::kDayFile, data::DayFileText(game.day));
        folder.host.day = day;
        folder.host.lastDate = today;
        kept = result->packets;
        return true;
      },
      game.lockLimit, *game.fileSystem);
  DropOldPackets(kept, *game.fileSystem);
  return result;
}

int TakeReport(const std::string& text, data::FileSystem& fs, const ClaimBounds& bounds,
               std::vector<RiseClamp>* clamps) {
  const PacketHead head = ReadPacketHead(text);
  ChangeLeagueFolder([&](LeagueFolder& folder, data::FileChange& change) {
    ReportIntake intake(folder, change, bounds, fs);
    intake.Take(text, head, clamps);
    intake.Finish();
    return true;
  }, std::chrono::seconds(30), fs);
  return head.header.from;
}

ReportIntake::ReportIntake(LeagueFolder& folder, data::FileChange& change,
                           const ClaimBounds& bounds, data::FileSystem& fs)
    : folder_(folder), change_(change), bounds_(bounds), fs_(fs) {}

const BoardReport* ReportIntake::Last(int board) {
  auto last = last_.find(board);
  if (last == last_.end()) last = last_.emplace(board, StoredReport(folder_, board)).first;
  return last->second ? &*last->second : nullptr;
}

const std::vector<TakenReport>& ReportIntake::Kept() {
  if (!kept_) kept_ = ReadTakenFile(fs_);
  return *kept_;
}

bool ReportIntake::TakenAlready(const std::string& text, const PacketHead& head) {
  const Header& header = head.header;
  if (header.kind != PacketKind::kBoardReport || header.to != 0 || header.from < 1 ||
      header.from > kMaxBoards)
    return false;
  const TakenReport seen{header.from, header.sequence, SignatureText(text)};
  if (const Member* member = folder_.FindMember(header.from)) {
    const auto stored = folder_.reportTexts.find(header.from);
    if (stored != folder_.reportTexts.end() && stored->second == text) {
      seen_.push_back(seen);
      return true;
    }
    const auto book = folder_.books.find(header.from);
    if (book == folder_.books.end() || header.sequence > book->second.reportSequence ||
        seen.signature.empty())
      return false;
    const std::vector<TakenReport>& kept = Kept();
    if (std::find(kept.begin(), kept.end(), seen) == kept.end()) return false;
    try {
      ReadBoardReport(text, head, member->key);
    } catch (const PacketError&) {
      return false;
    }
    seen_.push_back(seen);
    return true;
  }
  // A board no longer a member keeps no report (its removal empties it),
  // but the file is the witness.
  struct stat status {};
  const std::string path = ReportPath(header.from);
  if (fs_.Lstat(path, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::size_t>(status.st_size) != text.size())
    return false;
  try {
    return data::ReadBoundedFile(path, kMaxPacketBytes, fs_) == text;
  } catch (const data::FileError&) {
    return false;
  }
}

void ReportIntake::Finish() {
  if (!took_) return;
  // What this run took or found taken and a later report of the board
  // replaced: a run stopped before these left the inbound finds them.
  std::vector<TakenReport> kept;
  for (const TakenReport& seen : seen_) {
    const auto stored = folder_.reportTexts.find(seen.board);
    if (stored != folder_.reportTexts.end() && SignatureText(stored->second) == seen.signature)
      continue;
    if (std::find(kept.begin(), kept.end(), seen) == kept.end()) kept.push_back(seen);
  }
  if (kept.empty() && Kept().empty()) return;
  change_.Replace(kTakenFile, TakenText(kept));
}

int ReportIntake::Take(const std::string& text, std::vector<RiseClamp>* clamps) {
  if (clamps) clamps->clear();
  return Take(text, ReadPacketHead(text), clamps);
}

int ReportIntake::Take(const std::string& text, const PacketHead& head,
                       std::vector<RiseClamp>* clamps) {
  if (clamps) clamps->clear();
  const Header& header = head.header;
  LeagueFolder& folder = folder_;
  if (const std::string why =
          ReceiverRefusal(header, PacketKind::kBoardReport, folder.host.league, 0);
      !why.empty())
    throw PacketError(why);
  const Member* member = folder.FindMember(header.from);
  if (!member)
    throw PacketError("from board " + std::to_string(header.from) +
                      ", which is no member of the league");
  BoardReport report = ReadBoardReport(text, head, member->key);
  const auto known = folder.books.find(header.from);
  const BoardBook none{};
  const BoardBook& book = known == folder.books.end() ? none : known->second;
  const std::string board = "board " + std::to_string(header.from);
  if (report.header.sequence <= book.reportSequence)
    throw PacketError("report " + std::to_string(report.header.sequence) + " of " + board +
                      " is no newer than report " + std::to_string(book.reportSequence) +
                      " already taken");
  if (report.header.leagueDay > folder.host.day)
    throw PacketError("names league day " + std::to_string(report.header.leagueDay) +
                      ", which has not been run");
  if (report.appliedSequence > 0) {
    const auto sent = std::find_if(book.sent.begin(), book.sent.end(), [&](const auto& s) {
      return s.sequence == report.appliedSequence;
    });
    if (sent == book.sent.end() || sent->day != report.appliedDay)
      throw PacketError("says it applied market packet " +
                        std::to_string(report.appliedSequence) + " of day " +
                        std::to_string(report.appliedDay) +
                        ", which is not one the host sent " + board + " since its last report");
  }
  const BoardReport* last = Last(header.from);
  // None applied after some: the board left and joined again, and has
  // not applied a market since.
  if (last && report.appliedSequence > 0 && report.appliedSequence < last->appliedSequence)
    throw PacketError("says " + board + " applied market packet " +
                      std::to_string(report.appliedSequence) + ", older than packet " +
                      std::to_string(last->appliedSequence) + " of its last report");
  std::vector<StockCounts> allotments;
  for (const SentAllotment& sent : book.sent) allotments.push_back(sent.allotment);
  const std::string refusal =
      ClaimRefusal(report, TradingCaps(allotments, last, folder.events), folder.events);
  if (!refusal.empty())
    throw PacketError("report " + std::to_string(report.header.sequence) + " of " + board +
                      " (" + member->name + ") " + kCheckFailed + ": " + refusal +
                      "; its last good report stands");
  // Checked: from here on the folder takes it.
  BoardBook& taking = folder.Book(header.from);
  // A report's rises run from the packet it applied, so a second report
  // on the same packet adds only what rose since the first.
  const bool same_packet = last && last->appliedSequence == report.appliedSequence;
  for (int s = 0; s < data::kStockCount; ++s) {
    const double rise = report.priceRises[s] - (same_packet ? last->priceRises[s] : 0.0);
    if (rise <= 0) continue;
    double& counted = taking.pendingRises[s];
    if (counted + rise > bounds_.maxRise + kRiseSlack) {
      counted = std::max(counted, bounds_.maxRise);
      if (clamps) clamps->push_back({s + 1, rise, counted});
    } else {
      counted += rise;
    }
  }
  taking.reportSequence = report.header.sequence;
  ++taking.reportsTaken;
  folder.reportTexts[header.from] = text;
  change_.Replace(ReportPath(header.from), text);
  last_[header.from] = std::move(report);
  seen_.push_back({header.from, header.sequence, SignatureText(text)});
  took_ = true;
  return header.from;
}

AddedBoard AddBoard(const Member& member, data::FileSystem& fs) {
  AddedBoard added = AddedBoard::kNew;
  ChangeLeagueFolder([&](LeagueFolder& folder, data::FileChange&) {
    if (const Member* known = folder.FindMember(member.board)) {
      // The very board again (an add-board stopped before it said so): done.
      if (*known == member) {
        added = AddedBoard::kAlready;
        return false;
      }
      throw LeagueFolderError("board " + std::to_string(member.board) + " is already " +
                              base::Cp437ToUtf8(known->name) + " (" + known->address +
                              "); pick another number");
    }
    for (const Member& other : folder.members)
      if (other.key == member.key)
        throw LeagueFolderError("that public key is board " + std::to_string(other.board) +
                                "'s already; each board makes its own with league join");
    folder.members.push_back(member);
    std::sort(folder.members.begin(), folder.members.end(),
              [](const Member& a, const Member& b) { return a.board < b.board; });
    if (folder.books.count(member.board) != 0) added = AddedBoard::kHeldBack;
    folder.Book(member.board).reportSequence = 0;
    return true;
  }, std::chrono::seconds(30), fs);
  return added;
}

RemovedBoard RemoveBoard(int board, data::FileSystem& fs) {
  RemovedBoard removed;
  ChangeLeagueFolder([&](LeagueFolder& folder, data::FileChange& change) {
    const Member* member = folder.FindMember(board);
    const std::string named = "board " + std::to_string(board);
    if (!member && folder.books.count(board) != 0)
      throw LeagueFolderError(named + " was removed already; league status says what the "
                              "league still holds back for it");
    if (!member)
      throw LeagueFolderError(named + " is no member of the league; league status lists "
                              "the members");
    removed = {*member, {}};
    const std::optional<BoardReport> stored = StoredReport(folder, board);
    const BoardReport* report = stored ? &*stored : nullptr;
    BoardBook& book = folder.Book(board);
    DropConfirmed(book, report);
    const StockCounts held = HeldToday(report, folder.events);
    // What its last report traded on counts too, as in Allot.
    const StockCounts issued = IssuedToday(report, folder.events);
    for (int s = 0; s < data::kStockCount; ++s) {
      std::vector<double> caps = {issued[s]};
      for (const SentAllotment& sent : book.sent) caps.push_back(sent.allotment[s]);
      removed.heldBack[s] = PotentialCap(caps, held[s]);
    }
    if (removed.heldBack == std::array<double, data::kStockCount>{}) {
      folder.books.erase(board);
    } else {
      book.sent = {{kHeldBackDay, folder.host.sequence, removed.heldBack}};
      book.pendingRises = {};
    }
    std::erase_if(folder.members, [&](const Member& m) { return m.board == board; });
    // No data file is removed inside a change: an empty report is none.
    if (folder.reportTexts.count(board) != 0) change.Replace(ReportPath(board), "");
    return true;
  }, std::chrono::seconds(30), fs);

  // The packets made for it and the emptied report go; a run stopped here
  // leaves packets that send passes over and the next league day drops.
  LeagueLock lock(std::chrono::seconds(30), fs);
  std::vector<std::string> names;
  if (fs.ListFolder(kSentFolder, names) == 0)
    for (const std::string& name : names)
      if (NamesBoard(name, PacketKind::kMarket, board))
        fs.Unlink(std::string(kSentFolder) + "/" + name);
  const std::string report = ReportPath(board);
  struct stat status {};
  if (fs.Lstat(report, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
    fs.Unlink(report);
  return removed;
}

}  // namespace league
