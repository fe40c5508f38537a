// The data files as every node of a board shares them.
//
// Several callers play at once, each in a program of their own, against the
// same files. Each change a caller makes is one short critical section:
// take the data lock, finish what an interrupted change left, read
// stock.dat, dayfile.dat and trduser.dat as they are now, apply the caller's
// change to those tables, write every file it touches as one change, and
// release the lock. Nothing inside a critical section prints or asks, so
// the lock is held for the time of a read and a write only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace game {

struct Game;

// What a change writes.
enum class Touches {
  kNothing,          // the change no longer holds, or changed nothing
  kStockAndPlayers,  // stock.dat and trduser.dat
  kAllThree,         // and dayfile.dat (the market day)
};

// Exit status of a call handed back because the market stayed busy.
inline constexpr int kMarketBusyStatus = 3;

// Reads the files afresh under the lock into the game's tables. Net worths
// of rows that are as this call last saw them are kept (and the caller's
// own always is); rows another node changed or added get theirs from the
// current prices. The caller's row is found again by name.
void RefreshTables(Game& game);

// One change: refreshes as above, then calls `apply` on the current tables
// and writes the files it names as one change. A failure
// is settled by the failure handler after the lock is released, at the read's
// location, at `location` for the write, or at the own location of a
// Failure that `apply` throws; `before_failure(location)` runs
// first when given. A change the handler retries is made again from a fresh
// read, so `apply` must start from the tables as given.
void ChangeTables(Game& game, int location, const std::function<Touches()>& apply,
                  const std::function<void(int)>& before_failure = {});

// ChangeTables for a change that mostly finds nothing to do: while no file
// changed since this call read or wrote it, `needed` tells from the call's
// tables whether `apply` would change anything, and when it would not, the
// change is over without the lock (as RefreshTables is). `needed` only
// looks; `apply` is as for ChangeTables.
void ChangeTablesIfNeeded(Game& game, int location, const std::function<bool()>& needed,
                          const std::function<Touches()>& apply);

// Whether writing the stock and player files as the call holds them would
// change their bytes as this call last saw them.
bool TablesDifferFromFiles(Game& game);

// Files a change writes beside the tables, in the same change: path and new
// content (a league member's league.dat).
struct ExtraFile {
  std::string path;
  std::string content;
};
using ExtraFiles = std::vector<ExtraFile>;

// The files a change may write: the three tables, league.dat and twy.ini
// (which the sysop's league join and leave change with league.dat). An
// interrupted change of any of them is settled before the tables are read.
const std::vector<std::string>& ChangeFiles();

// Makes the files of every change recorded but not yet synced durable, as
// a call does last (see Game::changeDurability). A failure goes to the log;
// the record keeps the changes for the next run.
void SettleChanges(Game& game);
// Whether SettleChanges has anything to do: the commit record holds changes.
bool ChangesRecorded(Game& game);

// ChangeTables for a change that may also write files of its own: `apply`
// adds them to the list it is given (empty on every try), and they are
// written with the tables it names as one change, also when it names none.
void ChangeTablesAndFiles(Game& game, int location, const std::function<Touches(ExtraFiles&)>& apply,
                          const std::function<void(int)>& before_failure = {});

}  // namespace game
