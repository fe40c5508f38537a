// The league folder's files: plain lines of comma-separated fields, CR LF
// ends as the data files have, each read within bounds and refused whole
// when a line does not parse.
#include "league/league_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "base/visible_text.h"
#include "data/bounded_file.h"
#include "data/data_files.h"
#include "data/file_error.h"
#include "data/number_text.h"
#include "league/ftn_address.h"
#include "league/keys.h"

namespace league {
namespace {

// Turns the league folder's text files into structs and back, and wraps every change of the folder
// in one locked read, edit and commit. Each file has a writer and a reader that must agree on
// field order; the readers share Reader, which counts lines and throws through Damaged on the
// first bad field. ChangeLeagueFolder takes a LeagueLock, whose constructor first finishes an
// interrupted change and then drops stale packets. Only then does it read the files, let the
// caller edit them and commit. The lock has to come first, since both clean-up steps write to the
// folder.
constexpr std::size_t kMaxHostBytes = 4 * 1024;
constexpr std::size_t kMaxMembersBytes = 256 * 1024;
constexpr std::size_t kMaxBooksBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxEventsBytes = 1024 * 1024;
constexpr std::size_t kMaxTakenBytes = 16 * 1024 * 1024;

// What `what` echoes of the file shows its control bytes as '?': one line.
[[noreturn]] void Damaged(const std::string& path, int line, const std::string& what) {
  // Never returns, which is why callers go on to use a parsed value right after the check without
  // an else.
  throw data::FileError(data::FileProblem::kBadContent,
                        path + ": line " + std::to_string(line) + ": " + base::VisibleText(what) +
                            "; the league folder is damaged - restore it from a backup");
}

// Takes CR LF and bare LF ends alike. Blank lines are dropped before anything is counted, so the
// line numbers in error messages count only lines that hold text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Splits at commas and keeps empty fields: "date," gives "date" and "". With `most` set, the last
// field allowed takes the rest of the line, commas included: "a,b,c" with `most` 2 gives "a" and
// "b,c".
std::vector<std::string> Fields(const std::string& line, std::size_t most = std::string::npos) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    // The field about to be added is number size() + 1; when that is the last one allowed, no
    // further comma is looked for.
    const std::size_t comma = fields.size() + 1 == most ? std::string::npos : line.find(',', at);
    fields.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) return fields;
    at = comma + 1;
  }
}

// from_chars takes no leading blank or plus sign, and it reports empty text and overflow as
// errors. The `ptr != end` test refuses trailing text such as "12x", and a minus sign does parse,
// so negatives are refused by value.
std::optional<std::int64_t> WholeOf(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end || value < 0) return std::nullopt;
  return value;
}

// strtod would also accept "inf", "nan" and an overflowing "1e999"; the isfinite test refuses all
// three. The end test refuses text left over after the number.
std::optional<double> AmountOf(const std::string& text) {
  if (text.empty() || text.size() > 40) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0)
    return std::nullopt;
  return value;
}

// The shortest text that reads back as the same double.
std::string Amount(double value) {
  // The shortest form of a double needs at most 24 characters, as in "-2.2250738585072014e-308",
  // so 32 always suffice.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// Checks the fields of one file and knows where it is in it. It holds only a reference to the
// path, so the string must outlive the reader. Whoever drives it keeps `line` current, because
// each refusal names that line.
struct Reader {
  const std::string& path;
  int line = 0;

  // `most` is itself allowed, and so is 0; callers whose numbers start at 1 test for that
  // themselves.
  std::int64_t Whole(const std::string& text, std::int64_t most) const {
    const auto value = WholeOf(text);
    if (!value || *value > most) Damaged(path, line, "\"" + text + "\" is no number from 0 to " +
                                                         std::to_string(most));
    return *value;
  }
  double Shares(const std::string& text) const {
    const auto value = AmountOf(text);
    if (!value) Damaged(path, line, "\"" + text + "\" is no amount of shares");
    return *value;
  }
  void Count(const std::vector<std::string>& fields, std::size_t n) const {
    if (fields.size() != n)
      Damaged(path, line, std::to_string(fields.size()) + " fields where " + std::to_string(n) +
                              " belong");
  }
  // Gives `row` the `n` fields of each line of `text` in turn, the last one
  // taking the rest of the line when `rest` is set; `line` follows.
  template <class Row>
  void Rows(const std::string& text, std::size_t n, bool rest, Row row) {
    for (const std::string& each : Lines(text)) {
      // Raised before the row is handled, so that both Count and the row's own checks name the
      // right line, counted from 1.
      ++line;
      const std::vector<std::string> fields = Fields(each, rest ? n : std::string::npos);
      Count(fields, n);
      row(fields);
    }
  }
  // Takes kStockCount fields starting at `from`. The caller must have checked the field count
  // already, as Rows does, since the index is not tested here.
  std::array<double, data::kStockCount> Stocks(const std::vector<std::string>& fields,
                                               std::size_t from) const {
    std::array<double, data::kStockCount> values{};
    for (int s = 0; s < data::kStockCount; ++s) values[s] = Shares(fields[from + s]);
    return values;
  }
};

// Each value brings its own leading comma, so the result is appended straight after the last field
// before it.
std::string StockValues(const std::array<double, data::kStockCount>& values) {
  std::string text;
  for (const double value : values) text += "," + Amount(value);
  return text;
}

constexpr std::int64_t kMostCount = 1'000'000'000'000'000;

// "MM-DD-YYYY" in form: digits and dashes where they belong.
bool IsDateText(const std::string& text) {
  // Tested first, so the loop below looks at exactly ten characters. Only the form counts, not the
  // calendar: "99-99-9999" passes, "1-02-2003" does not.
  if (text.size() != 10) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((i == 2 || i == 5) ? text[i] != '-' : text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

// Gives null for a board that is no member. The pointer leads into `members` and does not outlive
// a change that moves or removes its elements.
const Member* LeagueFolder::FindMember(int board) const {
  for (const Member& member : members)
    if (member.board == board) return &member;
  return nullptr;
}

// Makes an empty book when the board has none yet, and sets its number so that a new book carries
// the same one as its key. Use it only where adding a book is acceptable.
BoardBook& LeagueFolder::Book(int board) {
  BoardBook& book = books[board];
  book.board = board;
  return book;
}

// A book may outlast its membership: these are the boards that still have a book but no line among
// the members.
std::vector<int> LeagueFolder::RemovedBoards() const {
  std::vector<int> removed;
  for (const auto& [board, book] : books)
    if (!FindMember(board)) removed.push_back(board);
  return removed;
}

// The amount held back is kept among the sent allotments as an entry under the special day
// kHeldBackDay. The first such entry counts; without one every stock is zero.
std::array<double, data::kStockCount> HeldBack(const BoardBook& book) {
  for (const SentAllotment& sent : book.sent)
    if (sent.day == kHeldBackDay) return sent.allotment;
  return {};
}

// Pads the number to three digits, so board 7 gives "007.dat". IsReportPath accepts only this
// form, so the two must change together.
std::string ReportPath(int board) {
  char name[32];
  std::snprintf(name, sizeof name, "%s/%03d.dat", kReportsFolder, board);
  return name;
}

// The order of these five lines is fixed: HostStateFromText expects each key at its own place.
std::string HostStateText(const HostState& state) {
  return "league," + state.league + "\r\nday," + std::to_string(state.day) + "\r\nsequence," +
         std::to_string(state.sequence) + "\r\ndate," + state.lastDate + "\r\nsent," +
         std::to_string(state.sentDay) + "\r\n";
}

HostState HostStateFromText(const std::string& text, const std::string& path) {
  HostState state;
  Reader reader{path};
  const std::vector<std::string> lines = Lines(text);
  const char* keys[] = {"league", "day", "sequence", "date", "sent"};
  // An unset date still leaves the line "date,", which is not blank, so a whole file has five
  // lines even then. With fewer or more, the error names the last line found.
  if (lines.size() != std::size(keys))
    Damaged(path, static_cast<int>(lines.size()), "it must hold five lines");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    reader.line = static_cast<int>(i + 1);
    const std::vector<std::string> fields = Fields(lines[i], 2);
    if (fields.size() != 2 || fields[0] != keys[i])
      Damaged(path, reader.line, std::string("\"") + keys[i] + ",...\" belongs here");
    const std::string& value = fields[1];
    // The cases follow the positions in `keys`; a new key needs its case at the same index, and
    // `default` stands for the last one.
    switch (i) {
      case 0:
        if (!IsLeagueName(value)) Damaged(path, reader.line, "no league name");
        state.league = value;
        break;
      case 1: state.day = reader.Whole(value, kMostCount); break;
      case 2: state.sequence = reader.Whole(value, kMostCount); break;
      case 3:
        // An empty date is valid and is kept as empty text.
        if (!value.empty() && !IsDateText(value))
          Damaged(path, reader.line, "no date MM-DD-YYYY");
        state.lastDate = value;
        break;
      default: state.sentDay = reader.Whole(value, kMostCount); break;
    }
  }
  return state;
}

std::string MembersText(const std::vector<Member>& members) {
  std::string text;
  for (const Member& member : members)
    text += std::to_string(member.board) + "," + member.address + "," +
            PublicKeyText(member.key) + "," + member.name + "\r\n";
  return text;
}

// Reads board, address, key and name. The name is the rest of the line, so a comma in it reaches
// IsBoardName and is refused as a bad name rather than as a wrong field count.
std::vector<Member> MembersFromText(const std::string& text, const std::string& path) {
  std::vector<Member> members;
  Reader reader{path};
  reader.Rows(text, 4, true, [&](const std::vector<std::string>& fields) {
    Member member;
    member.board = static_cast<int>(reader.Whole(fields[0], kMaxBoards));
    // Whole lets 0 through, so the lower bound is checked here.
    if (member.board < 1) Damaged(path, reader.line, "board numbers run from 1");
    // Also one an older add-board took that the outbound cannot name.
    if (!IsFtnAddress(fields[1]))
      throw data::FileError(data::FileProblem::kBadContent,
                            path + ": line " + std::to_string(reader.line) + ": \"" +
                                base::VisibleText(fields[1]) +
                                "\" is no FTN address the mailer's outbound can "
                                "name (" + kFtnAddressRule + "); mend the board's address there");
    member.address = fields[1];
    try {
      member.key = PublicKeyFromText(fields[2]);
    } catch (const PacketError& error) {
      // A bad key comes as a PacketError; it is turned into the FileError that the other bad
      // fields raise, with path and line added.
      Damaged(path, reader.line, error.what());
    }
    if (!IsBoardName(fields[3])) Damaged(path, reader.line, "no board name");
    member.name = fields[3];
    // Strictly rising order also rules out a number used twice: 3 after 3 is refused, 5 after 3 is
    // taken.
    if (!members.empty() && members.back().board >= member.board)
      Damaged(path, reader.line, "the boards must be in rising order of number");
    members.push_back(std::move(member));
  });
  return members;
}

// Writes one "board" line for each book, followed by its "sent" lines. Both kinds have four fields
// before the stock values, which lets the reader check a single field count for the whole file.
std::string BooksText(const std::map<int, BoardBook>& books) {
  std::string text;
  for (const auto& [board, book] : books) {
    text += "board," + std::to_string(board) + "," + std::to_string(book.reportSequence) + "," +
            std::to_string(book.reportsTaken) + StockValues(book.pendingRises) + "\r\n";
    for (const SentAllotment& sent : book.sent)
      text += "sent," + std::to_string(board) + "," + std::to_string(sent.day) + "," +
              std::to_string(sent.sequence) + StockValues(sent.allotment) + "\r\n";
  }
  return text;
}

std::map<int, BoardBook> BooksFromText(const std::string& text, const std::string& path) {
  std::map<int, BoardBook> books;
  Reader reader{path};
  // The book that the following "sent" lines belong to. A map's elements stay where they are when
  // others are added, so the pointer remains good throughout.
  BoardBook* book = nullptr;
  reader.Rows(text, 4 + data::kStockCount, false, [&](const std::vector<std::string>& fields) {
    const int board = static_cast<int>(reader.Whole(fields[1], kMaxBoards));
    if (fields[0] == "board") {
      if (books.count(board) != 0) Damaged(path, reader.line, "board " + fields[1] + " twice");
      book = &books[board];
      book->board = board;
      book->reportSequence = reader.Whole(fields[2], kMostCount);
      book->reportsTaken = reader.Whole(fields[3], kMostCount);
      book->pendingRises = reader.Stocks(fields, 4);
    } else if (fields[0] == "sent") {
      // Refuses a "sent" line at the top of the file or under another board's line, so no
      // allotment lands in the wrong book.
      if (!book || book->board != board)
        Damaged(path, reader.line, "a sent line must follow its board's line");
      SentAllotment sent{reader.Whole(fields[2], kMostCount), reader.Whole(fields[3], kMostCount),
                         reader.Stocks(fields, 4)};
      if (!book->sent.empty() && book->sent.back().sequence >= sent.sequence)
        Damaged(path, reader.line, "the packets sent must be in rising order of sequence");
      book->sent.push_back(sent);
    } else {
      Damaged(path, reader.line, "\"board\" or \"sent\" belongs first");
    }
  });
  return books;
}

std::string EventsText(const std::vector<StockEvent>& events) {
  std::string text;
  for (const StockEvent& event : events)
    text += std::to_string(event.leagueDay) + "," + std::to_string(event.stock) + "," +
            (event.kind == EventKind::kSplit ? "split" : "fold") + "\r\n";
  return text;
}

// A fold leaves the event's kind as StockEvent starts it, so that default must not be kSplit.
std::vector<StockEvent> EventsFromText(const std::string& text, const std::string& path) {
  std::vector<StockEvent> events;
  Reader reader{path};
  reader.Rows(text, 3, false, [&](const std::vector<std::string>& fields) {
    StockEvent event;
    event.leagueDay = reader.Whole(fields[0], kMostCount);
    event.stock = static_cast<int>(reader.Whole(fields[1], data::kStockCount));
    if (event.stock < 1) Damaged(path, reader.line, "stock numbers run from 1");
    if (fields[2] == "split") {
      event.kind = EventKind::kSplit;
    } else if (fields[2] != "fold") {
      Damaged(path, reader.line, "\"fold\" or \"split\" belongs last");
    }
    // Equal days pass, since several events may fall on one league day; only a step back is
    // refused.
    if (!events.empty() && events.back().leagueDay > event.leagueDay)
      Damaged(path, reader.line, "the events must be in order of day");
    events.push_back(event);
  });
  return events;
}

std::string TakenText(const std::vector<TakenReport>& taken) {
  std::string text;
  for (const TakenReport& report : taken)
    text += std::to_string(report.board) + "," + std::to_string(report.sequence) + "," +
            report.signature + "\r\n";
  return text;
}

// The signature stays as text, in the case it was written in. Lines are taken in the order they
// stand, with no check for repeats.
std::vector<TakenReport> TakenFromText(const std::string& text, const std::string& path) {
  std::vector<TakenReport> taken;
  Reader reader{path};
  reader.Rows(text, 3, false, [&](const std::vector<std::string>& fields) {
    TakenReport report;
    report.board = static_cast<int>(reader.Whole(fields[0], kMaxBoards));
    if (report.board < 1) Damaged(path, reader.line, "board numbers run from 1");
    report.sequence = reader.Whole(fields[1], kMostCount);
    if (fields[2].size() != 128 || fields[2].find_first_not_of("0123456789abcdefABCDEF") !=
                                       std::string::npos)
      Damaged(path, reader.line, "no signature of 128 hex digits");
    report.signature = fields[2];
    taken.push_back(std::move(report));
  });
  return taken;
}

std::vector<TakenReport> ReadTakenFile(data::FileSystem& fs) {
  struct stat status {};
  // Only a file that does not exist means that nothing was taken. With any other failure the read
  // below goes ahead and reports it. Lstat looks at a link itself, so a link leading nowhere is
  // not mistaken for a missing file.
  if (fs.Lstat(kTakenFile, &status) != 0 && errno == ENOENT) return {};
  return TakenFromText(data::ReadBoundedFile(kTakenFile, kMaxTakenBytes, fs));
}

namespace {

// The market packets in sent/, and those a league day cut short was
// writing there (NAME.twy-new), which a change may give content.
std::vector<std::string> SentPackets(data::FileSystem& fs) {
  std::vector<std::string> packets;
  std::vector<std::string> names;
  // A sent folder that cannot be listed counts as having no packets.
  if (fs.ListFolder(kSentFolder, names) != 0) return packets;
  const std::string suffix = data::kNewFileSuffix;
  for (std::string& name : names) {
    // The name must be longer than the suffix, so something is left to test as a packet name.
    if (name.size() > suffix.size() && name.ends_with(suffix))
      name.resize(name.size() - suffix.size());
    if (IsPacketFileName(name)) packets.push_back(std::string(kSentFolder) + "/" + name);
  }
  return packets;
}

// LeagueLock gives this list to FinishChange, and RecoveredByFolder gives it to each new change. A
// file that a change may replace belongs here, or must be one that IsSentPacket accepts.
std::vector<std::string> FolderFiles(data::FileSystem& fs) {
  std::vector<std::string> files = {data::kStockFile, data::kDayFile,   data::kPlayerFile,
                                    kHostFile,        kMembersFile,     kAllotmentsFile,
                                    kEventsFile,      kMailBookFile,    kTakenFile};
  for (std::string& packet : SentPackets(fs)) files.push_back(std::move(packet));
  return files;
}

// reports/NNN.dat for a board 1 to 255, as ReportPath names it.
bool IsReportPath(const std::string& target) {
  const std::string folder = std::string(kReportsFolder) + "/";
  // Seven characters follow the folder: three digits and ".dat".
  if (!target.starts_with(folder) || target.size() != folder.size() + 7 ||
      !target.ends_with(".dat"))
    return false;
  const std::string digits = target.substr(folder.size(), 3);
  // stoi alone would accept "+12" or " 12"; with digits only, the value is at most 999 and cannot
  // overflow. "000" then fails the lower bound.
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const int board = std::stoi(digits);
  return board >= 1 && board <= kMaxBoards;
}

// A league day makes its market packets in sent/ after the change's commit
// point: a record cut short there names packets not yet in the folder. A
// packet set aside goes to bad/ with its reason (NAME.why) the same way,
// and a board's last report to reports/ (known by its name, not looked
// for board by board at every lock).
bool IsSentPacket(const std::string& target) {
  // Despite its name, this accepts targets in three folders: reports/, sent/ and bad/. In bad/ the
  // ".why" ending is taken off first, so a reason is accepted exactly when its packet's name would
  // be.
  if (IsReportPath(target)) return true;
  const std::string sent = std::string(kSentFolder) + "/";
  const std::string bad = std::string(kBadFolder) + "/";
  if (target.starts_with(sent)) return IsPacketFileName(target.substr(sent.size()));
  if (!target.starts_with(bad)) return false;
  std::string name = target.substr(bad.size());
  if (name.ends_with(".why")) name.resize(name.size() - 4);
  return IsPacketFileName(name);
}

// The market packets of earlier days in sent/ (and anything else there
// that is none of the last day's): a league day removes them once its
// change is made, and a run stopped before that leaves them for the next
// run to remove, whichever it is.
void DropStalePackets(data::FileSystem& fs) {
  std::vector<std::string> names;
  if (fs.ListFolder(kSentFolder, names) != 0 || names.empty()) return;
  // File names to keep, rebuilt from the books: each allotment whose day is the host's current day
  // gives the name its packet was written under. If host.day is 12, an allotment sent on day 11
  // adds no name, and its packet goes.
  std::set<std::string> kept;
  try {
    const HostState host = HostStateFromText(data::ReadBoundedFile(kHostFile, kMaxHostBytes, fs));
    const auto books = BooksFromText(data::ReadBoundedFile(kAllotmentsFile, kMaxBooksBytes, fs));
    for (const auto& [board, book] : books)
      for (const SentAllotment& sent : book.sent)
        if (sent.day == host.day)
          kept.insert(PacketFileName(
              {PacketKind::kMarket, host.league, 0, board, sent.day, sent.sequence}));
  } catch (const data::FileError&) {
    return;  // a damaged folder: the command's own read says so
  }
  // Reached only when both files were read whole; with a partial list, packets still needed would
  // be removed. A failed Unlink is passed over, and the next lock tries again.
  for (const std::string& name : names)
    if (!kept.count(name)) fs.Unlink(std::string(kSentFolder) + "/" + name);
}

}  // namespace

// Two failures are told apart: Acquire returning false means that the wait ran out, while
// DataLockError means that the lock could not be used at all.
LeagueLock::LeagueLock(std::chrono::milliseconds limit, data::FileSystem& fs)
    : lock_(kLeagueLockFile, data::LockMode::kExclusive, fs) {
  try {
    if (!lock_.Acquire(limit))
      throw LeagueFolderError("the league folder is busy: another run has held " +
                              std::string(kLeagueLockFile) + " too long; try again later");
  } catch (const data::DataLockError& error) {
    throw LeagueFolderError(std::string(error.what()) +
                            "; run the tool as the owner of the league folder");
  }
  // The interrupted change has to be finished first, because DropStalePackets judges by the host
  // and allotments files, which that change may still have to replace.
  data::FinishChange(FolderFiles(fs), IsSentPacket, fs);
  DropStalePackets(fs);
}

// Takes no lock itself; ChangeLeagueFolder holds one around it. A member without a report simply
// gets no entry in reportTexts.
LeagueFolder ReadLeagueFolder(data::FileSystem& fs) {
  LeagueFolder folder;
  folder.host = HostStateFromText(data::ReadBoundedFile(kHostFile, kMaxHostBytes, fs));
  folder.members = MembersFromText(data::ReadBoundedFile(kMembersFile, kMaxMembersBytes, fs));
  folder.books = BooksFromText(data::ReadBoundedFile(kAllotmentsFile, kMaxBooksBytes, fs));
  folder.events = EventsFromText(data::ReadBoundedFile(kEventsFile, kMaxEventsBytes, fs));
  for (const Member& member : folder.members) {
    const std::string path = ReportPath(member.board);
    // Only a report that is not there is none: one that cannot be looked
    // at is read, and a failing disk then names it, rather than the day
    // going on without the board's last report.
    struct stat status {};
    // errno must be read straight after this call, before another one can overwrite it.
    const bool seen = fs.Lstat(path, &status) == 0;
    if (!seen && errno == ENOENT) continue;
    try {
      folder.reportTexts[member.board] = data::ReadBoundedFile(path, kMaxPacketBytes, fs);
    } catch (const data::FileError& error) {
      // A report that was seen and is then missing is an error and is passed on. If Lstat failed
      // for another reason and the read finds the file missing, the board counts as having no
      // report.
      if (seen || error.problem() != data::FileProblem::kMissing) throw;
    }
  }
  return folder;
}

void RecoveredByFolder(data::FileChange& change, data::FileSystem& fs) {
  change.RecoveredBy(FolderFiles(fs), IsSentPacket);
}

// Puts the four files into one change so that they are committed together. Reports and the taken
// file are not written here; a caller that alters them adds them to the change itself.
void AddFolderFiles(const LeagueFolder& folder, data::FileChange& change) {
  change.Replace(kHostFile, HostStateText(folder.host));
  change.Replace(kMembersFile, MembersText(folder.members));
  change.Replace(kAllotmentsFile, BooksText(folder.books));
  change.Replace(kEventsFile, EventsText(folder.events));
}

// Reading under the lock keeps another run from changing the files between the read and the
// commit. `apply` may edit the folder and also add files of its own to the change; when it returns
// false, nothing is committed. The lock is declared first and so is destroyed last, after the
// change.
void ChangeLeagueFolder(const std::function<bool(LeagueFolder&, data::FileChange&)>& apply,
                        std::chrono::milliseconds limit, data::FileSystem& fs) {
  LeagueLock lock(limit, fs);
  LeagueFolder folder = ReadLeagueFolder(fs);
  data::FileChange change(fs);
  RecoveredByFolder(change, fs);
  if (!apply(folder, change)) return;
  AddFolderFiles(folder, change);
  change.Commit();
}

bool IsBoardName(const std::string& name) {
  // The length is in bytes. Emptiness is tested first, because front() and back() need at least
  // one character.
  if (name.empty() || name.size() > kMaxBoardName || name.front() == ' ' || name.back() == ' ')
    return false;
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the test for control
    // bytes; as unsigned they pass, so accented letters are allowed. A control byte could break
    // the members file's line, and a comma its fields.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == ',') return false;
  }
  return true;
}

}  // namespace league
