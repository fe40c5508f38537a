// Critical sections over the shared data files (see shared_tables.h).
#include "game/shared_tables.h"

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
    merged.rows.push_back(unchanged ? game.players.rows[*match] : row);
    const bool keep_worth = match && (unchanged || row.playerName == game.callerName);
    worths.push_back(keep_worth ? game.netWorth[*match] : data::NetWorthOf(game.stocks, row));
  }
  game.players = std::move(merged);
  for (std::size_t r = 0; r < worths.size(); ++r) game.netWorth[r] = worths[r];
}

void Adopt(Game& game, CurrentTables& now) {
  Game::FileView& seen = game.lastRead;
  for (int s = 0; s < data::kStockCount; ++s)
    if (now.stocks[s] != seen.stocks[s]) game.stocks[s] = now.stocks[s];
  if (now.day != seen.day) game.day = now.day;
  TakePlayers(game, now);
  seen = std::move(now);
  const int row_before = game.callerRow;
  game.callerRow = kNoRow;
  RefindCaller(game);
  if (game.callerRow == kNoRow && row_before != kNoRow)
    throw Failure(kBadFileContent, std::string(data::kPlayerFile) + ": the row of " +
                                       game.callerName + " was removed during the call");
}

// One file as it is now into `file` and `table`: read again only when it
// may have changed since this call last read it.
template <class Table, class Parse>
void TakeFile(data::FileSystem& fs, const char* path, const data::SeenFile& seen_file,
              const Table& seen_table, data::SeenFile& file, Table& table, Parse parse) {
  if (seen_file.Unchanged(path, fs)) {
    file = seen_file;
    table = seen_table;
    return;
  }
  data::SeenFile read = data::SeenFile::Read(path, fs);
  table = parse(read.bytes(), path);
  file = std::move(read);
}

CurrentTables ReadCurrent(data::FileSystem& fs, const CurrentTables& seen, int& at) {
  CurrentTables now;
  at = kLocReadStockFile;
  TakeFile(fs, data::kStockFile, seen.stockFile, seen.stocks, now.stockFile, now.stocks,
           data::StockTableOf);
  at = kLocReadDayFile;
  TakeFile(fs, data::kDayFile, seen.dayFile, seen.day, now.dayFile, now.day, data::DayFileOf);
  at = kLocReadPlayerFile;
  TakeFile(fs, data::kPlayerFile, seen.playerFile, seen.players, now.playerFile, now.players,
           data::PlayerTableOf);
  return now;
}

// Under the lock: settles an interrupted change, then reads the three files.
void LoadCurrent(Game& game, int& at) {
  at = kLocFinishChange;
  if (const auto dropped = data::FinishChange(ChangeFiles(), game.changeFilesAlso,
                                              *game.fileSystem, data::kCommitRecord,
                                              &game.changeLog))
    game.door.Log(*dropped);
  CurrentTables now = ReadCurrent(*game.fileSystem, game.lastRead, at);
  Adopt(game, now);
}

// A file whose new text is the very bytes it holds is left alone, and a
// change that leaves every file so writes nothing. The extra files (a
// league's league.dat) are given only when they change.
void WriteChange(Game& game, Touches touches, ExtraFiles& extra) {
  CurrentTables& seen = game.lastRead;
  const bool tables = touches != Touches::kNothing;
  std::string stocks = tables ? data::StockFileText(game.stocks) : std::string();
  std::string players = tables ? data::PlayerFileText(game.players) : std::string();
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
  for (ExtraFile& file : extra) change.Replace(file.path, std::move(file.content));
  change.Commit();
  // What the files now read as, for the next change to compare with; the
  // time the change marked them with vouches for them, unread.
  data::FileSystem& fs = *game.fileSystem;
  const std::int64_t mark = change.marked();
  if (new_stocks) {
    seen.stocks = data::StockTableOf(stocks, data::kStockFile);
    seen.stockFile = data::SeenFile::Written(std::move(stocks), data::kStockFile, fs, mark);
  }
  if (new_players) {
    seen.players = data::PlayerTableOf(players, data::kPlayerFile);
    seen.playerFile = data::SeenFile::Written(std::move(players), data::kPlayerFile, fs, mark);
  }
  if (new_day) {
    seen.day = data::DayFileOf(day, data::kDayFile);
    seen.dayFile = data::SeenFile::Written(std::move(day), data::kDayFile, fs, mark);
  }
}

std::optional<StepFailure> TryChange(Game& game, int location,
                                     const std::function<Touches(ExtraFiles&)>& apply) {
  int at = kLocDataLock;
  try {
    data::DataLock lock(game.state().FilePrefix + "lck", data::LockMode::kExclusive,
                         *game.fileSystem);
    if (!lock.Acquire(game.lockLimit)) HandBackBusy(game);
    NoteLongWait(game, lock);
    LoadCurrent(game, at);
    at = location;
    ExtraFiles extra;
    if (const Touches touches = apply(extra); touches != Touches::kNothing || !extra.empty())
      WriteChange(game, touches, extra);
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
    CurrentTables now = game.lastRead;
    Adopt(game, now);
    return;
  }
  ChangeTables(game, kLocDataLock, [] { return Touches::kNothing; });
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
