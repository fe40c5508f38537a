// Which boards of a league are late, and the nightly jobs' alarm.
#include "sysop/league_late.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <vector>

#include "sysop/echoed.h"
#include "sysop/league_mail.h"
#include "sysop/remove_players.h"
#include "sysop/sysop_log.h"

namespace sysop {
namespace {

// The oldest time means something only once count is above zero.
struct Waiting {
  int count = 0;
  std::time_t oldest = 0;
};

// The packets of `kind` in `folder` that have waited there for more than a
// day, by the board their names give (a market packet's receiver, a
// report's sender); none when the folder cannot be read.
std::map<int, Waiting> StuckIn(const std::string& folder, league::PacketKind kind,
                               data::FileSystem& fs, std::time_t now) {
  std::map<int, Waiting> stuck;
  std::vector<std::string> names;
  // An empty folder name is caught here, before it could be joined with a file name into a path
  // from the root.
  if (folder.empty() || fs.ListFolder(folder, names) != 0) return stuck;
  const char letter = kind == league::PacketKind::kMarket ? 'm' : 'r';
  for (const std::string& name : names) {
    // The name's form is tested first, since the letter here and the board number below are read
    // from fixed places in it. The letter counts in either case.
    if (!league::IsPacketFileName(name) ||
        std::tolower(static_cast<unsigned char>(name[0])) != letter)
      continue;
    struct stat status {};
    // A file taken away since the listing fails here and is passed over, and so is a link, which
    // Lstat does not follow.
    if (fs.Lstat(folder + "/" + name, &status) != 0 || !S_ISREG(status.st_mode)) continue;
    // A file exactly at the limit is not yet stuck, nor is one whose time lies ahead of now.
    if (now - status.st_mtime <= kStuckSeconds) continue;
    // The two characters after the letter are the board in hexadecimal: 0A is board 10. The entry
    // is made here with a count of zero.
    Waiting& board = stuck[std::stoi(name.substr(1, 2), nullptr, 16)];
    // The first file's time is taken as it is; the minimum with the starting zero would stay zero
    // for good.
    board.oldest = board.count == 0 ? status.st_mtime : std::min(board.oldest, status.st_mtime);
    ++board.count;
  }
  return stuck;
}

}  // namespace

std::map<int, BoardLate> LateBoards(const league::LeagueFolder& folder,
                                    const std::map<int, league::BoardReport>& reports,
                                    const std::optional<league::HostMail>& mail,
                                    data::FileSystem& fs, std::time_t now) {
  std::map<int, BoardLate> late;
  std::map<int, Waiting> spooled, direct;
  // Without mail settings both maps stay empty, and a board can be late only by what it has not
  // confirmed.
  if (mail) {
    spooled = StuckIn(mail->spool, league::PacketKind::kMarket, fs, now);
    if (mail->board) direct = StuckIn(mail->boardInbound, league::PacketKind::kMarket, fs, now);
  }
  for (const league::Member& member : folder.members) {
    BoardLate board;
    const auto report = reports.find(member.board);
    // A board with no report has confirmed nothing, so whatever was sent to it with a sequence
    // above 0 is open.
    const std::int64_t confirmed =
        report == reports.end() ? 0 : report->second.appliedSequence;
    const auto book = folder.books.find(member.board);
    // Finds the earliest open day. With the host at day 12, days 10, 11 and 12 sent as sequences
    // 5, 6 and 7, and 5 confirmed, the answer is 11: day 12 is still the current one and does not
    // count.
    if (book != folder.books.end())
      for (const league::SentAllotment& sent : book->second.sent)
        if (sent.day != league::kHeldBackDay && sent.day < folder.host.day &&
            sent.sequence > confirmed &&
            (board.unconfirmedDay == 0 || sent.day < board.unconfirmedDay))
          board.unconfirmedDay = sent.day;
    // The host's own board is looked up in its inbound alone, the others in the spool.
    const std::map<int, Waiting>& waiting = mail && mail->board == member.board ? direct : spooled;
    if (const auto stuck = waiting.find(member.board); stuck != waiting.end())
      board.waitingSince = BookTime(stuck->second.oldest);
    // Boards with neither reason get no entry, so an empty map means that none is late.
    if (board.unconfirmedDay > 0 || !board.waitingSince.empty()) late[member.board] = board;
  }
  return late;
}

std::string LateText(const BoardLate& late, bool own_board) {
  std::string text = "late: ";
  if (late.unconfirmedDay > 0)
    text += "has not confirmed the packet of league day " + std::to_string(late.unconfirmedDay);
  if (!late.waitingSince.empty())
    text += std::string(late.unconfirmedDay > 0 ? "; " : "") + "its packets have waited in " +
            (own_board ? "its inbound" : "the spool") + " since " + late.waitingSince;
  return text;
}

// Returns 1 when a board is late and 0 when none is, having then written nothing. The log gets the
// line as it is, the error stream gets it through EchoedCp437.
int SayLateBoards(const league::LeagueFolder& folder, const std::map<int, BoardLate>& late,
                  const std::string& command, Context& context) {
  if (late.empty()) return 0;
  std::string boards;
  for (const auto& [board, why] : late) {
    // A board no longer among the members is still named by its number, with empty brackets.
    const league::Member* member = folder.FindMember(board);
    boards += (boards.empty() ? "" : ", ") + std::string("board ") + std::to_string(board) +
              " (" + (member ? member->name : std::string()) + ")";
  }
  const std::string line =
      Counted(static_cast<std::int64_t>(late.size()), "board") + " late: " + boards;
  LogEvent("league " + command + ": " + line, context.err);
  context.err << "tradewyn-sysop league: " << EchoedCp437(line)
              << "; league status says why (a packet not confirmed, or mail stuck)\n";
  return 1;
}

MemberLate MemberLateness(bool applied_any, const std::string& market_date,
                          const std::string& today, int board,
                          const std::string& reports_folder, data::FileSystem& fs,
                          std::time_t now) {
  MemberLate late;
  const std::optional<long> days = DaysBetween(market_date, today);
  // One day between the dates is the normal gap: from 01-05 to 01-06 is not late, to 01-07 gives
  // 2. A board that has applied no packet yet is not called late.
  if (applied_any && days && *days > 1) late.marketDays = *days;
  const std::map<int, Waiting> stuck =
      StuckIn(reports_folder, league::PacketKind::kBoardReport, fs, now);
  // The folder may hold reports of other senders too; only this board's count.
  if (const auto ours = stuck.find(board); ours != stuck.end()) {
    late.reportsWaiting = ours->second.count;
    late.reportsSince = BookTime(ours->second.oldest);
  }
  return late;
}

std::string MarketDaysText(long days) {
  return "no market packet for " + Counted(days, "day");
}

}  // namespace sysop
