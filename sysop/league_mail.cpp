// What the mail commands of both sides share: the book of what went and
// came, and what in a mailer's inbound has arrived whole.
#include "sysop/league_mail.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <ostream>
#include <sstream>

#include "base/log_file.h"
#include "data/bounded_file.h"
#include "data/file_change.h"
#include "data/file_error.h"
#include "league/bso.h"
#include "league/ftn_address.h"
#include "league/host_mail.h"
#include "league/league_folder.h"
#include "sysop/game_folder.h"
#include "sysop/echoed.h"

namespace sysop {
namespace {

// The most of the book that ReadMailBook asks for. A book that cannot be read within it counts as
// no book at all, so the mail goes on without the old notes.
constexpr std::size_t kMaxBookBytes = 64 * 1024;
// Compared with a strict less-than in FindArrived: an unfinished packet changed 59 seconds ago is
// held back, one changed 60 seconds ago is handed on.
constexpr std::time_t kStillArrivingSeconds = 60;

std::string BookPath(Side side) {
  return side == Side::kHost ? league::kMailBookFile : league::kMemberMailBook;
}

// Writes the lines in the form ReadMailBook splits again, such as "went,3,2027-01-05
// 00:30,NAME,FOLDER". The folder stands last because it alone may hold commas, and it is dropped
// with its comma when empty.
std::string BookText(const MailBook& book) {
  std::string text;
  for (const auto& [kind, notes] : {std::pair{"went", &book.went}, std::pair{"came", &book.came}})
    for (const auto& [board, note] : *notes)
      text += std::string(kind) + "," + std::to_string(board) + "," + note.when + "," +
              note.name + (note.where.empty() ? "" : "," + note.where) + "\r\n";
  return text;
}

// A whole packet ends in its signature line.
bool EndsInSignature(const std::string& text) {
  // Taken from the last match, the rest must be exactly 142 bytes: 12 for the newline and
  // "signature: ", 128 for the signature, 2 for the closing CR LF. Only this shape is looked at;
  // the signature itself is not checked here.
  const auto start = text.rfind("\nsignature: ");
  return start != std::string::npos && text.size() >= 2 && text.ends_with("\r\n") &&
         text.size() - start == 12 + 128 + 2;
}

}  // namespace

std::string BookTime(std::time_t moment) { return base::LocalTimeText(moment, false); }

MailBook ReadMailBook(Side side, data::FileSystem& fs) {
  // Each way keeps one note a board, so of two lines for the same board and kind the later one in
  // the file stays. Lines that do not parse are passed over one by one.
  MailBook book;
  std::string text;
  try {
    text = data::ReadBoundedFile(BookPath(side), kMaxBookBytes, fs);
  } catch (const data::FileError&) {
    return book;  // none yet, or unreadable: the book only informs
  }
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Kind, board, when, name, and where it went: the rest of the line,
    // commas and all.
    std::vector<std::string> fields;
    std::istringstream parts(line);
    // The count is tested before getline, so that the loop stops without eating a fifth field. For
    // "went,3,T,N,a,b" the four fields are taken and "a,b" is left in `parts` for `where`; with no
    // fifth field `where` stays empty.
    for (std::string field; fields.size() < 4 && std::getline(parts, field, ',');)
      fields.push_back(field);
    std::string where;
    std::getline(parts, where);
    // One to three digits and nothing else, so std::stoi below gets at most 999 and cannot throw
    // on a damaged line.
    if (fields.size() != 4 || fields[1].empty() || fields[1].size() > 3 ||
        fields[1].find_first_not_of("0123456789") != std::string::npos)
      continue;
    auto& notes = fields[0] == "went" ? book.went : book.came;
    // The reference above falls back to `came` for an unknown kind, so this test is what keeps
    // such a line out of the book.
    if (fields[0] == "went" || fields[0] == "came")
      notes[std::stoi(fields[1])] = {fields[2], fields[3], where};
  }
  return book;
}

void NoteMail(Side side, const std::vector<std::pair<int, std::string>>& went,
              const std::vector<std::pair<int, std::string>>& came, Context& context,
              const std::string& where) {
  if (went.empty() && came.empty()) return;
  data::FileSystem& fs = *context.files;
  try {
    if (side == Side::kMember) MakeFolder("league", fs);
    // Reading the book, adding to it and writing it back stay under one lock. Otherwise two runs
    // could both start from the same old book, and the later one would drop the other's notes.
    UnderLock(side, fs, [&] {
      data::FileChange change(fs);
      RecoveredBy(side, change, fs);
      AddMailNotes(side, went, came, change, fs, where);
      change.Commit();
    });
  } catch (const std::exception& error) {
    context.err << "tradewyn-sysop league: " << BookPath(side)
                << ": cannot note what went and came (" << Echoed(error.what())
                << "); league status will not show it\n";
  }
}

void AddMailNotes(Side side, const std::vector<std::pair<int, std::string>>& went,
                  const std::vector<std::pair<int, std::string>>& came, data::FileChange& change,
                  data::FileSystem& fs, const std::string& where) {
  if (went.empty() && came.empty()) return;
  const std::string when = BookTime(std::time(nullptr));
  // The whole book is read and written again, so boards not named in this call keep their notes.
  // When a board has several packets in the list, the last one is the note that stays.
  MailBook book = ReadMailBook(side, fs);
  // One line of the book each: a folder's control bytes shown as '?'.
  for (const auto& [board, name] : went) book.went[board] = {when, name, Echoed(where)};
  for (const auto& [board, name] : came) book.came[board] = {when, name, {}};
  // What an older version's write cut short left beside it.
  fs.Unlink(BookPath(side) + data::kNewFileSuffix);
  change.Replace(BookPath(side), BookText(book));
}

std::vector<FoundPacket> FindArrived(const std::string& folder, Context& context) {
  std::vector<FoundPacket> arrived;
  const std::time_t now = std::time(nullptr);
  for (FoundPacket& packet : FindPackets(folder, *context.files)) {
    struct stat status {};
    // A file whose time cannot be read counts as not fresh and is handed on. A time ahead of the
    // clock gives a negative age, which counts as fresh.
    const bool fresh = context.files->Lstat(packet.path, &status) == 0 &&
                       now - status.st_mtime < kStillArrivingSeconds;
    // All three must hold to leave a packet. An unreadable one is handed on with its reason for
    // the caller to deal with, and an old one without its signature is too, as waiting longer
    // would not complete it.
    if (fresh && packet.unreadable.empty() && !EndsInSignature(packet.text)) {
      context.out << "left " << packet.name << " in " << Echoed(folder)
                  << ": it is not whole yet and changed less than a minute ago (the mailer may "
                     "still be writing it); the next receive looks again\n";
      continue;
    }
    arrived.push_back(std::move(packet));
  }
  return arrived;
}

void ShowOutboundWaiting(std::ostream& out, const std::string& indent, const char* what,
                         const std::vector<std::string>& names, const std::string& outbound,
                         int zone_setting, const std::string& address) {
  // An address that does not parse, or an empty outbound, leaves `pending` empty, so the names are
  // then shown as not named yet.
  const auto node = league::ParseFtnAddress(address);
  std::vector<std::string> pending;
  if (node && !outbound.empty()) {
    try {
      pending = league::PendingForNode(outbound, league::OutboundZone(zone_setting, node->zone),
                                       *node);
    } catch (const league::BsoError& error) {
      out << indent << Echoed(error.what()) << "\n";
    }
  }
  // The flow file gives paths and `names` bare file names, so only the last part of each path is
  // compared. With two names, three pending paths and one match, the line ends "(1 not named yet);
  // 2 other files".
  std::size_t named = 0;
  for (const std::string& name : names)
    for (const std::string& path : pending)
      if (std::filesystem::path(path).filename() == name) ++named;
  out << indent << "waiting in the outbound: "
      << Counted(static_cast<std::int64_t>(names.size()), what);
  for (const std::string& name : names) out << " " << name;
  if (named < names.size()) out << " (" << names.size() - named << " not named yet)";
  if (pending.size() > named) out << "; " << pending.size() - named << " other files";
  out << "\n";
}

}  // namespace sysop
