// The game's lock and its whole-change writer, as the tool uses them: the
// one place that names the data layer's locking and writing calls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/data_lock.h"
#include "game/shared_tables.h"
#include "sysop/game_folder.h"

namespace sysop {

// What a FolderLock is taken for.
enum class LockUse {
  kWrite,  // the lock alone, as a call's change takes it
  kRead,   // shared with other readers: a read-only descriptor, so any user
           // who may read the files can read them
};

// Holds the game's data lock (twy.lck) while it lives, waiting for a call's
// change up to the time a call waits for another's; then throws ToolError.
// Only the folder's owner makes a missing lock file (one that root made
// would lock the board's door user out); anyone else reads unlocked where
// no call has ever run.
class FolderLock {
 public:
  explicit FolderLock(LockUse use, data::FileSystem& fs = data::SystemFileSystem());
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Carries out a change an interrupted run left (twy.commit), as a call
  // does before it reads, by the folder's own rule (GameFolderFiles), and
  // settles a log the calls left applied: its files made durable and the
  // log emptied, so that no old record ever meets an edit made after this
  // command. A read lock becomes the exclusive one for that. Only as the
  // folder's owner; returns false when a change is waiting that this user
  // left alone.
  bool FinishPendingChange();

 private:
  void Take(data::LockMode mode);

  data::FileSystem& fs_;
  std::optional<data::DataLock> lock_;
};

// What a change of the game folder in the working directory may write
// beside the data files, by name (a league member's own files, see
// league::MemberFolderFiles): the rule every run here finishes a change by.
data::NameRule GameFolderFiles(data::FileSystem& fs = data::SystemFileSystem());

// Runs `step`, a step of the game's on `session` (league::ApplyMarketPacket,
// say), turning a failure of a change into ToolError: one line naming the
// file and the reason. Settles a change a run left first.
void RunGameStep(Session& session, const std::function<void()>& step);

// Settles the game folder before a command reads or writes it, as
// FolderLock::FinishPendingChange does; nothing when no log is left.
// Returns false when a change is waiting that this user left alone.
bool SettleGameFolder(data::FileSystem& fs = data::SystemFileSystem());

// Reads the tables the way a call reads them: under a read lock, after any
// unfinished change is carried out. Throws data::FileError or ToolError.
void ReadTables(Session& session);

// One change made exactly as a call makes one (game::ChangeTables): the
// lock, a fresh read, `apply` on the tables, every file it touches written
// as one change. `apply` may run again on a fresh read. A failure or a busy
// market becomes ToolError.
void ChangeTables(Session& session, const std::function<game::Touches()>& apply);

// The same for a change that writes files of its own beside the tables
// (game::ChangeTablesAndFiles).
void ChangeTablesAndFiles(Session& session,
                          const std::function<game::Touches(game::ExtraFiles&)>& apply);

// The same with today's market day first when it is due, as a call's
// logon makes it (market::ChangeWithMarketDay) but for its draws, seeded
// from `seed`.
void ChangeWithMarketDay(Session& session, const std::function<data::NewsTable()>& read_news,
                         const std::function<game::Touches(bool ran)>& then, std::uint32_t seed);

// Writes the files of a new game, every one or none, under the lock.
void WriteNewGame(const std::vector<std::pair<std::string, std::string>>& files);

// Throws ToolError unless the tool runs as the game folder's owner, the
// user the board runs doors as: files another user (root) writes there
// could lock that user out. Reading commands may run as anyone. A folder
// that root owns is the board's door user's to be given (chown).
void RequireFolderOwner();

}  // namespace sysop
