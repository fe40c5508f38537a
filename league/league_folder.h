// The host's league folder: the league's own files beside its market.
//
//   host.dat         the league's name, its day count, the last sequence
//                    number used, the date of the last league day and the
//                    day whose packets were last sent
//   members.dat      one line a board: number, FTN address, public key, name
//   allotments.dat   per board: the last report taken (its sequence), the
//                    price rises reported and not yet added, and every
//                    market packet sent that the board may still trade on;
//                    a board there that members.dat lacks is one removed,
//                    whose allotments the league still holds back
//   events.dat       the folds and splits of recent league days
//   reports/NNN.dat  the last report taken from board NNN, as it arrived
//   sent/            the market packets of the last league day
//   bad/             packets set aside, each with NAME.why saying why
//   mail.dat         the last packet that went to and came from each board
//   taken.dat        reports the last receive took or found taken that are
//                    no longer their board's last (ReportIntake)
//   host.key         the host's secret key (owner only); host.pub its public key
//
// Every change of these files is one whole change (data::FileChange) under
// the folder's lock (twy.lck, as in a game folder); LeagueFolder holds them
// as read under that lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/data_lock.h"
#include "data/file_change.h"
#include "data/file_system.h"
#include "data/tables.h"
#include "league/packet.h"

namespace league {

inline constexpr const char* kHostFile = "host.dat";
inline constexpr const char* kMembersFile = "members.dat";
inline constexpr const char* kAllotmentsFile = "allotments.dat";
inline constexpr const char* kEventsFile = "events.dat";
inline constexpr const char* kReportsFolder = "reports";
inline constexpr const char* kSentFolder = "sent";
inline constexpr const char* kBadFolder = "bad";
inline constexpr const char* kHostKeyFile = "host.key";
inline constexpr const char* kHostPublicFile = "host.pub";
inline constexpr const char* kLeagueLockFile = "twy.lck";
inline constexpr const char* kMailBookFile = "mail.dat";  // what went and came, for status
inline constexpr const char* kTakenFile = "taken.dat";

// The league folder cannot be used: what() says what went wrong and what
// to do.
class LeagueFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A board of the league: a line of members.dat.
struct Member {
  int board = 0;
  std::string name;
  std::string address;   // FTN zone:net/node[.point]
  PublicKey key;
  bool operator==(const Member&) const = default;
};

// A report taken that a later one of its board replaced: a line of
// taken.dat.
struct TakenReport {
  int board = 0;
  std::int64_t sequence = 0;
  std::string signature;  // as SignatureText gives it
  bool operator==(const TakenReport&) const = default;
};

struct HostState {
  std::string league;
  std::int64_t day = 0;        // league days run
  std::int64_t sequence = 0;   // the last packet sequence number used
  std::string lastDate;        // the date of the last league day, MM-DD-YYYY
  std::int64_t sentDay = 0;    // the day whose packets `send` last wrote out
  bool operator==(const HostState&) const = default;
};

// A market packet the host sent, kept while the board may trade on it.
// Its allotment is in today's shares: a split since doubled it. Day
// kHeldBackDay is no packet but what a removed board may still trade on
// (league days run from 1, so no report can name it as applied).
inline constexpr std::int64_t kHeldBackDay = 0;
struct SentAllotment {
  std::int64_t day = 0;
  std::int64_t sequence = 0;
  std::array<double, data::kStockCount> allotment{};
  bool operator==(const SentAllotment&) const = default;
};

// What the host keeps of one board between league days.
struct BoardBook {
  int board = 0;
  std::int64_t reportSequence = 0;  // the last report taken; older ones are refused
  std::int64_t reportsTaken = 0;
  std::array<double, data::kStockCount> pendingRises{};  // reported, not yet in the prices
  std::vector<SentAllotment> sent;  // oldest first
  bool operator==(const BoardBook&) const = default;
};

struct LeagueFolder {
  HostState host;
  std::vector<Member> members;                 // in board order
  std::map<int, BoardBook> books;              // by board number
  std::vector<StockEvent> events;              // oldest first
  std::map<int, std::string> reportTexts;      // the stored reports, as they arrived

  const Member* FindMember(int board) const;
  BoardBook& Book(int board);  // made when missing
  // The boards removed that the league still holds shares back for: a
  // book and no member.
  std::vector<int> RemovedBoards() const;
};

// What `book` holds back from before its board's removal, per stock: the
// allotment of its kHeldBackDay line, 0 without one.
std::array<double, data::kStockCount> HeldBack(const BoardBook& book);

// Path of board `board`'s last report: "reports/007.dat".
std::string ReportPath(int board);

// The files' texts, and back. Readers throw data::FileError (kBadContent)
// naming the file and line for anything they cannot use.
std::string HostStateText(const HostState& state);
HostState HostStateFromText(const std::string& text, const std::string& path = kHostFile);
std::string MembersText(const std::vector<Member>& members);
std::vector<Member> MembersFromText(const std::string& text,
                                    const std::string& path = kMembersFile);
std::string BooksText(const std::map<int, BoardBook>& books);
std::map<int, BoardBook> BooksFromText(const std::string& text,
                                       const std::string& path = kAllotmentsFile);
std::string EventsText(const std::vector<StockEvent>& events);
std::vector<StockEvent> EventsFromText(const std::string& text,
                                       const std::string& path = kEventsFile);
std::string TakenText(const std::vector<TakenReport>& taken);
std::vector<TakenReport> TakenFromText(const std::string& text,
                                       const std::string& path = kTakenFile);

// taken.dat as it is (none when there is none). Under a LeagueLock.
std::vector<TakenReport> ReadTakenFile(data::FileSystem& fs = data::SystemFileSystem());

// True when the working directory holds a league folder (host.dat).
// Inline: a member's door asks it, and links none of the host's code.
inline bool IsLeagueFolder(data::FileSystem& fs = data::SystemFileSystem()) {
  return data::Exists(kHostFile, fs);
}

// Holds the league folder's lock while it lives and finishes a change an
// interrupted run left. Throws LeagueFolderError when another holder keeps
// it past `limit`.
class LeagueLock {
 public:
  explicit LeagueLock(std::chrono::milliseconds limit = std::chrono::seconds(30),
                      data::FileSystem& fs = data::SystemFileSystem());
  LeagueLock(const LeagueLock&) = delete;
  LeagueLock& operator=(const LeagueLock&) = delete;

 private:
  data::DataLock lock_;
};

// Reads the league folder in the working directory (under a LeagueLock).
// Throws data::FileError for a missing or damaged file. Reads go through `fs`.
LeagueFolder ReadLeagueFolder(data::FileSystem& fs = data::SystemFileSystem());

// Tells `change` which files the lock's recovery carries out (the league's
// files, its sent packets and those set aside); any other file it writes
// is renamed into place. Under a LeagueLock.
void RecoveredByFolder(data::FileChange& change, data::FileSystem& fs = data::SystemFileSystem());

// Puts host.dat, members.dat, allotments.dat and events.dat into `change`
// as `folder` holds them, and each report text given anew.
void AddFolderFiles(const LeagueFolder& folder, data::FileChange& change);

// One whole change of the league folder: the lock, a fresh read, `apply`
// on it (which may add files of its own to the change), then every file
// written as one change. `apply` returns false to write nothing.
// Every file call goes through `fs` (tests stop or fail it at any call).
void ChangeLeagueFolder(const std::function<bool(LeagueFolder&, data::FileChange&)>& apply,
                        std::chrono::milliseconds limit = std::chrono::seconds(30),
                        data::FileSystem& fs = data::SystemFileSystem());

// Whether `name` is a board name the league can carry: 1 to kMaxBoardName
// bytes of CP437 text 0x20-0xFF, no comma, no blank at either end.
bool IsBoardName(const std::string& name);

}  // namespace league
