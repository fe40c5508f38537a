// The game's lock and its whole-change writer, as the tool uses them: the
// one place that names the data layer's locking and writing calls.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/tables.h"

namespace sysop {

// Holds the game's data lock (twy.lck) while it lives: shared to read,
// exclusive to change. Waits for a call that holds it, up to kLockWait
// seconds; then throws ToolError. A change left unfinished by a killed run
// is finished first, as a call does. Only the folder's owner makes a missing
// lock file: one that root made would lock the board's door user out.
class FolderLock {
 public:
  enum Kind { kRead, kChange };
  static constexpr int kLockWait = 30;
  explicit FolderLock(Kind kind);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// One change of the data files: every file named is written, or none is.
// Throws data::FileError (kCannotWrite) when the change cannot be made.
struct TableChange {
  const data::StockTable* stocks = nullptr;
  const data::PlayerTable* players = nullptr;
  const data::DayFile* day = nullptr;
};
void WriteChange(const TableChange& change);

// Throws ToolError unless the tool runs as the game folder's owner, the
// user the board runs doors as: files another user (root) writes there
// could lock that user out. Reading commands may run as anyone.
void RequireFolderOwner();

// Writes new files with the given contents, all or none (a new game).
void WriteNewFiles(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace sysop
