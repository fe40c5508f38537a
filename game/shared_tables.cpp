// Critical sections over the shared data files (see shared_tables.h).
#include "game/shared_tables.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/data_files.h"
#include "data/data_lock.h"
#include "data/file_change.h"
#include "data/net_worth.h"
#include "data/seen_file.h"
#include "game/failure.h"
#include "game/game.h"
#include "game/ranking.h"

namespace game {
namespace {

// A wait longer than this is worth a line in the sysop's log: the disk or
// another node is slow.
constexpr std::chrono::milliseconds kWaitWorthLogging{20};

struct StepFailure {
  int code;
  int location;
  std::string detail;
};

using CurrentTables = Game::FileView;

[[noreturn]] void HandBackBusy(Game& game) {
  game.Colour(door::kWhite);
  game.PrintLine("The market is still busy. Please try again in a few minutes.");
  game.door.NoteCallEnd("call end: market busy, handed back to the board");
  game.door.LeaveDoor();
  throw door::ProgramEnd{kMarketBusyStatus};
}

void NoteLongWait(Game& game, const data::DataLock& lock) {
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(lock.last_wait());
  if (waited < kWaitWorthLogging) return;
  game.door.Log("waited " + std::to_string(waited.count()) +
                " ms for another node's change to the data files");
}

// Each row of the current files that still reads as this call last saw it
// stays as this call holds it; a row another node changed or added is taken
// from the file, its net worth at today's prices (the caller's own net worth
// is always kept, as the main menu keeps it up to date).
void TakePlayers(Game& game, const CurrentTables& now) {
  const data::PlayerTable& seen = game.lastRead.players;
  std::vector<bool> taken(seen.rows.size(), false);
  data::PlayerTable merged;
  merged.playerCount = now.players.playerCount;
  merged.rows.reserve(now.players.rows.size());
  std::vector<float> worths;
  worths.reserve(now.players.rows.size());
  std::optional<data::PriceValues> prices;  // read at the first row that needs them
  // Rows mostly come in the order seen: the look for a row's match starts
  // at the first seen row not yet taken.
  std::size_t first_free = 0;
  for (const data::Player& row : now.players.rows) {
    std::optional<std::size_t> match;
    while (first_free < taken.size() && taken[first_free]) ++first_free;
    for (std::size_t i = first_free; i < seen.rows.size() && i < game.players.rows.size(); ++i) {
      if (!taken[i] && seen.rows[i].playerName == row.playerName) {
        taken[i] = true;
        match = i;
        break;
      }
    }
    const bool unchanged = match && seen.rows[*match] == row;
    // The call's own row is taken once and its table replaced below: moved.
    if (unchanged)
      merged.rows.push_back(std::move(game.players.rows[*match]));
    else
      merged.rows.push_back(row);
    const bool keep_worth = match && (unchanged || row.playerName == game.callerName);
    if (keep_worth) {
      worths.push_back(game.netWorth[*match]);
      continue;
    }
    if (!prices) prices = data::PriceValuesOf(game.stocks);
    worths.push_back(data::NetWorthOf(*prices, row));
  }
  game.players = std::move(merged);
  for (std::size_t r = 0; r < worths.size(); ++r) game.netWorth[r] = worths[r];
}

// The caller's row found again by name; losing it is a failure.
void RefindCallerRow(Game& game) {
  const int row_before = game.callerRow;
  game.callerRow = kNoRow;
  RefindCaller(game);
  if (game.callerRow == kNoRow && row_before != kNoRow)
    throw Failure(kBadFileContent, std::string(data::kPlayerFile) + ": the row of " +
                                       game.callerName + " was removed during the call");
}

void Adopt(Game& game, CurrentTables& now) {
  Game::FileView& seen = game.lastRead;
  for (int s = 0; s < data::kStockCount; ++s)
    if (now.stocks[s] != seen.stocks[s]) game.stocks[s] = now.stocks[s];
  if (now.day != seen.day) game.day = now.day;
  TakePlayers(game, now);
  seen = std::move(now);
  RefindCallerRow(game);
}

// Adopt of the files as last seen: every row reads as seen, so each keeps
// the call's own row and net worth, and the tables stand as they are when
// the call holds a row for every row seen. Only the caller is looked for
// again, as Adopt does.
void AdoptAsSeen(Game& game) {
  const data::PlayerTable& seen = game.lastRead.players;
  if (game.players.rows.size() != seen.rows.size() ||
      game.players.playerCount != seen.playerCount) {
    CurrentTables now = game.lastRead;
    Adopt(game, now);
    return;
  }
  RefindCallerRow(game);
}

// One file as it is now, when it may have changed since this call last
// read it: its bytes and table; nothing when it surely has not.
template <class Table, class Parse>
std::optional<std::pair<data::SeenFile, Table>> ReadIfChanged(data::FileSystem& fs,
                                                              const char* path,
                                                              const data::SeenFile& seen,
                                                              Parse parse) {
  if (seen.Unchanged(path, fs)) return std::nullopt;
  data::SeenFile read = data::SeenFile::Read(path, fs);
  Table table = parse(read.bytes(), path);
  return std::make_pair(std::move(read), std::move(table));
}

// `read` into `file` and `table`, or the file as last seen.
template <class Table>
void Take(std::optional<std::pair<data::SeenFile, Table>>& read, const data::SeenFile& seen_file,
          const Table& seen_table, data::SeenFile& file, Table& table) {
  if (!read) {
    file = seen_file;
    table = seen_table;
    return;
  }
  file = std::move(read->first);
  table = std::move(read->second);
}

// Under the lock: settles an interrupted change, then reads the three files
// (those that may have changed) and takes them into the call's tables.
void LoadCurrent(Game& game, int& at) {
  at = kLocFinishChange;
  if (const auto dropped = data::FinishChange(ChangeFiles(), game.changeFilesAlso,
                                              *game.fileSystem, data::kCommitRecord,
                                              &game.changeLog))
    game.door.Log(*dropped);
  data::FileSystem& fs = *game.fileSystem;
  const CurrentTables& seen = game.lastRead;
  at = kLocReadStockFile;
  auto stocks =
      ReadIfChanged<data::StockTable>(fs, data::kStockFile, seen.stockFile, data::StockTableOf);
  at = kLocReadDayFile;
  auto day = ReadIfChanged<data::DayFile>(fs, data::kDayFile, seen.dayFile, data::DayFileOf);
  at = kLocReadPlayerFile;
  auto players =
      ReadIfChanged<data::PlayerTable>(fs, data::kPlayerFile, seen.playerFile, data::PlayerTableOf);
  if (!stocks && !day && !players) return AdoptAsSeen(game);
  CurrentTables now;
  Take(stocks, seen.stockFile, seen.stocks, now.stockFile, now.stocks);
  Take(day, seen.dayFile, seen.day, now.dayFile, now.day);
  Take(players, seen.playerFile, seen.players, now.playerFile, now.players);
  Adopt(game, now);
}

// The tables of the files a change wrote, parsed from the bytes it wrote
// once the lock is let go: the parse needs no lock, and no other node waits
// for it. A file left unparsed (a failure on the way) is doubted, so that
// the next change reads it again.
class WrittenTables {
 public:
  explicit WrittenTables(CurrentTables& seen) : seen_(seen) {}
  WrittenTables(const WrittenTables&) = delete;
  WrittenTables& operator=(const WrittenTables&) = delete;
  ~WrittenTables() {
    if (stocks_) seen_.stockFile.Doubt();
    if (players_) seen_.playerFile.Doubt();
    if (day_) seen_.dayFile.Doubt();
  }

  bool stocks_ = false, players_ = false, day_ = false;

  void Parse() {
    if (stocks_) seen_.stocks = data::StockTableOf(seen_.stockFile.bytes(), data::kStockFile);
    stocks_ = false;
    if (players_) seen_.players = data::PlayerTableOf(seen_.playerFile.bytes(), data::kPlayerFile);
    players_ = false;
    if (day_) seen_.day = data::DayFileOf(seen_.dayFile.bytes(), data::kDayFile);
    day_ = false;
  }

 private:
  CurrentTables& seen_;
};

bool SameTable(const data::PlayerTable& a, const data::PlayerTable& b) {
  return a.playerCount == b.playerCount && a.rows == b.rows;
}

// The player file's text of the call's table, formatted only when the
// table differs from the one formatted last.
std::string PlayersText(Game& game) {
  std::optional<Game::PlayerText>& last = game.lastPlayerText;
  if (last && SameTable(last->table, game.players)) return last->text;
  last.reset();  // a table that cannot be written out leaves none
  std::string text = data::PlayerFileText(game.players);
  last = Game::PlayerText{game.players, text};
  return text;
}

void NoteRecorded(Game& game, const std::string& path) {
  if (game.changeDurability != data::Durability::kRecorded) return;
  std::vector<std::string>& files = game.filesRecorded;
  if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
}

// A file this call changed, synced without the lock: its pages go to the
// disk while other nodes change the files, and the settling under the lock
// syncs it again, then with little or nothing left to write. Only ever
// more durable than without it: a node rewrites a file in place only once
// its record, which would carry the change out again, is synced. A file
// that cannot be opened (or is a link, which the settling opens as it
// sees fit) is left to the settling.
void SyncAhead(data::FileSystem& fs, const std::string& path) {
  const int fd = fs.Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return;
  fs.DataSync(fd);
  fs.Close(fd);
}

// A file whose new text is the very bytes it holds is left alone, and a
// change that leaves every file so writes nothing. The extra files (a
// league's league.dat) are given only when they change.
void WriteChange(Game& game, Touches touches, ExtraFiles& extra, WrittenTables& written) {
  CurrentTables& seen = game.lastRead;
  const bool tables = touches != Touches::kNothing;
  std::string stocks = tables ? data::StockFileText(game.stocks) : std::string();
  std::string players = tables ? PlayersText(game) : std::string();
  std::string day = touches == Touches::kAllThree ? data::DayFileText(game.day) : std::string();
  const bool new_stocks = tables && stocks != seen.stockFile.bytes();
  const bool new_players = tables && players != seen.playerFile.bytes();
  const bool new_day = touches == Touches::kAllThree && day != seen.dayFile.bytes();
  if (!new_stocks && !new_players && !new_day && extra.empty()) return;
  data::FileChange change(*game.fileSystem);
  change.RecoveredBy(ChangeFiles(), game.changeFilesAlso);
  change.SetDurability(game.changeDurability);
  change.RememberLog(game.changeLog);
  // A change that fails may leave a file either way: read it again next.
  if (new_stocks) {
    change.Replace(data::kStockFile, stocks);
    seen.stockFile.Doubt();
  }
  if (new_players) {
    change.Replace(data::kPlayerFile, players);
    seen.playerFile.Doubt();
  }
  if (new_day) {
    change.Replace(data::kDayFile, day);
    seen.dayFile.Doubt();
  }
  for (ExtraFile& file : extra) {
    NoteRecorded(game, file.path);
    change.Replace(file.path, std::move(file.content));
  }
  if (new_stocks) NoteRecorded(game, data::kStockFile);
  if (new_players) NoteRecorded(game, data::kPlayerFile);
  if (new_day) NoteRecorded(game, data::kDayFile);
  change.Commit();
  // What the files now read as, for the next change to compare with; the
  // time the change marked them with vouches for them, unread.
  data::FileSystem& fs = *game.fileSystem;
  const std::int64_t mark = change.marked();
  // Their status is taken under the lock, before another node may change them.
  if (new_stocks) {
    seen.stockFile = data::SeenFile::Written(std::move(stocks), data::kStockFile, fs, mark);
    written.stocks_ = true;
  }
  if (new_players) {
    seen.playerFile = data::SeenFile::Written(std::move(players), data::kPlayerFile, fs, mark);
    written.players_ = true;
  }
  if (new_day) {
    seen.dayFile = data::SeenFile::Written(std::move(day), data::kDayFile, fs, mark);
    written.day_ = true;
  }
}

std::optional<StepFailure> TryChange(Game& game, int location,
                                     const std::function<Touches(ExtraFiles&)>& apply) {
  int at = kLocDataLock;
  WrittenTables written(game.lastRead);
  try {
    {
      data::DataLock lock(game.state().FilePrefix + "lck", data::LockMode::kExclusive,
                          *game.fileSystem);
      if (!lock.Acquire(game.lockLimit)) HandBackBusy(game);
      NoteLongWait(game, lock);
      LoadCurrent(game, at);
      at = location;
      ExtraFiles extra;
      if (const Touches touches = apply(extra); touches != Touches::kNothing || !extra.empty())
        WriteChange(game, touches, extra, written);
    }
    written.Parse();
    return std::nullopt;
  } catch (const data::DataLockError& error) {
    return StepFailure{kCannotWriteFile, kLocDataLock, error.what()};
  } catch (const data::FileError& error) {
    return StepFailure{FailureCodeOf(error.problem()), at, error.what()};
  } catch (const Failure& failure) {
    return StepFailure{failure.code(), failure.LocationIn(at), failure.what()};
  }
}

// Whether every file is surely as this call last read or wrote it: then
// what it holds stands, and a screen that only reads needs no lock. The
// files are looked at one after another without it, so each was as seen
// when the first was looked at: another node's change under way has not
// reached any of them yet, or is seen.
bool UnchangedSinceRead(Game& game) {
  const CurrentTables& seen = game.lastRead;
  data::FileSystem& fs = *game.fileSystem;
  return seen.stockFile.Unchanged(data::kStockFile, fs) &&
         seen.dayFile.Unchanged(data::kDayFile, fs) &&
         seen.playerFile.Unchanged(data::kPlayerFile, fs);
}

}  // namespace

const std::vector<std::string>& ChangeFiles() {
  static const std::vector<std::string> files = {data::kStockFile, data::kPlayerFile,
                                                 data::kDayFile, data::kNewsFile,
                                                 data::kLeagueFile,
                                                 // the sysop's league join and leave
                                                 "twy.ini"};
  return files;
}

// How long the end of a call waits to settle its changes.
constexpr std::chrono::milliseconds kSettleWait{2000};

bool ChangesRecorded(Game& game) {
  if (!game.tablesInFiles || game.changeDurability != data::Durability::kRecorded) return false;
  struct stat record;
  return game.fileSystem->Lstat(data::kCommitRecord, &record) == 0 && record.st_size > 0;
}

void SettleChanges(Game& game) {
  if (!ChangesRecorded(game)) return;
  for (const std::string& path : game.filesRecorded) SyncAhead(*game.fileSystem, path);
  try {
    data::DataLock lock(game.state().FilePrefix + "lck", data::LockMode::kExclusive,
                         *game.fileSystem);
    // Still busy: the next call's end settles them; the log keeps them
    // till then, and the caller is not kept waiting for it.
    if (!lock.Acquire(std::min(game.lockLimit, kSettleWait))) return;
    if (const auto dropped = data::SettleChanges(ChangeFiles(), game.changeFilesAlso,
                                                 *game.fileSystem, data::kCommitRecord,
                                                 &game.changeLog))
      game.door.Log(*dropped);
  } catch (const data::DataLockError& error) {
    game.door.Log(error.what());
  } catch (const data::FileError& error) {
    game.door.Log(error.what());
  }
}

void RefreshTables(Game& game) {
  if (!game.tablesInFiles) return;
  if (UnchangedSinceRead(game)) {
    // As a read under the lock would take the files: each as last seen.
    AdoptAsSeen(game);
    return;
  }
  ChangeTables(game, kLocDataLock, [] { return Touches::kNothing; });
}

// A look that fails (a table that cannot be written out) leaves the change
// to the lock, where the failure is settled as for any change.
bool Needed(const std::function<bool()>& needed) {
  try {
    return needed();
  } catch (const data::FileError&) {
    return true;
  } catch (const Failure&) {
    return true;
  }
}

void ChangeTablesIfNeeded(Game& game, int location, const std::function<bool()>& needed,
                          const std::function<Touches()>& apply) {
  if (game.tablesInFiles && UnchangedSinceRead(game) && !Needed(needed)) {
    // As the change under the lock would go: the files as last seen, and
    // nothing written.
    AdoptAsSeen(game);
    return;
  }
  ChangeTables(game, location, apply);
}

bool TablesDifferFromFiles(Game& game) {
  const CurrentTables& seen = game.lastRead;
  return data::StockFileText(game.stocks) != seen.stockFile.bytes() ||
         PlayersText(game) != seen.playerFile.bytes();
}

void ChangeTables(Game& game, int location, const std::function<Touches()>& apply,
                  const std::function<void(int)>& before_failure) {
  ChangeTablesAndFiles(game, location, [&](ExtraFiles&) { return apply(); }, before_failure);
}

void ChangeTablesAndFiles(Game& game, int location, const std::function<Touches(ExtraFiles&)>& apply,
                          const std::function<void(int)>& before_failure) {
  if (!game.tablesInFiles) {
    ExtraFiles unused;
    apply(unused);
    return;
  }
  for (;;) {
    // The lock is released before the failure is settled: the handler
    // prints, and may wait.
    const std::optional<StepFailure> failed = TryChange(game, location, apply);
    if (!failed) return;
    if (before_failure) before_failure(failed->location);
    if (FailureHandler(game, failed->code, failed->location, failed->detail) ==
        door::Resume::AfterStep)
      return;
  }
}

}  // namespace game
