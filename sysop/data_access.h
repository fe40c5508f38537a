// The game's lock and its whole-change writer, as the tool uses them: the
// one place that names the data layer's locking and writing calls.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/data_lock.h"
#include "game/shared_tables.h"
#include "sysop/game_folder.h"

namespace sysop {

// Holds the game's data lock (twy.lck) while it lives, waiting for a call's
// change up to the time a call waits for another's; then throws ToolError.
// Only the folder's owner makes a missing lock file (one that root made
// would lock the board's door user out); anyone else reads unlocked where
// no call has ever run.
class FolderLock {
 public:
  FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  std::optional<data::DataLock> lock_;
};

// Under a FolderLock: carries out a change an interrupted run left, as a
// call does before it reads. Only as the folder's owner; returns false when
// a change is waiting that this user left alone.
bool FinishPendingChange();

// Reads the tables the way a call reads them: under the lock, after any
// unfinished change is carried out. Throws data::FileError or ToolError.
void ReadTables(Session& session);

// One change made exactly as a call makes one (game::ChangeTables): the
// lock, a fresh read, `apply` on the tables, every file it touches written
// as one change. `apply` may run again on a fresh read. A failure or a busy
// market becomes ToolError.
void ChangeTables(Session& session, const std::function<game::Touches()>& apply);

// The same with today's market day first when it is due, exactly as a
// call's logon makes it (market::ChangeWithMarketDay).
void ChangeWithMarketDay(Session& session, const std::function<data::NewsTable()>& read_news,
                         const std::function<game::Touches(bool ran)>& then);

// Writes the files of a new game, every one or none, under the lock.
void WriteNewGame(const std::vector<std::pair<std::string, std::string>>& files);

// Throws ToolError unless the tool runs as the game folder's owner, the
// user the board runs doors as: files another user (root) writes there
// could lock that user out. Reading commands may run as anyone.
void RequireFolderOwner();

}  // namespace sysop
