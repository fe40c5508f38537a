// The lock and the writer behind data_access.h: the game's own.
#include "sysop/data_access.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "data/data_files.h"
#include "data/file_change.h"
#include "data/file_system.h"
#include "game/failure.h"
#include "league/league_settings.h"
#include "market/market_day.h"
#include "sysop/platform.h"
#include "sysop/sysop_log.h"

namespace sysop {
namespace {

// Runs the tool's reads and changes under the game's own lock and turns their failures into
// ToolError. ReadTables holds a FolderLock while it settles a waiting change and loads the tables.
// The three Change functions go through AsToolChange, which settles first under a lock of its own
// and then lets the game's code make the change. Paths are relative, so the game folder must be
// the current one. No function here calls RequireFolderOwner for its caller; a command that needs
// that rule has to ask for it.
constexpr const char* kLockFile = "twy.lck";

struct stat FolderStatus() {
  struct stat folder {};
  if (::stat(".", &folder) != 0)
    throw ToolError(std::string("cannot look at the game folder: ") + std::strerror(errno));
  return folder;
}

// Compares the effective user, since that is who new files will belong to.
bool RunsAsFolderOwner() { return FolderStatus().st_uid == ::geteuid(); }

// The command that runs this program as `user`, for root (runuser) or a
// sudoer. The program goes by its full path: neither root's PATH nor sudo's
// secure_path holds /usr/games on Debian.
std::string RunAsCommand(const std::string& user) {
  std::string self = ProgramPath();
  if (self.empty()) self = "tradewyn-sysop";
  if (RunsAsRoot()) return "runuser -u " + user + " -- " + self + " ...";
  return "sudo -u " + user + " " + self + " ...";
}

[[noreturn]] void ThrowBusy() {
  throw ToolError("the game is busy: another node has held twy.lck for " +
                  std::to_string(game::kDataLockLimitSeconds) + " seconds; try again later");
}

}  // namespace

FolderLock::FolderLock(LockUse use, data::FileSystem& fs) : fs_(fs) {
  if (!data::Exists(kLockFile)) {
    // A call makes the lock file as the owner; the tool does the same.
    if (RunsAsFolderOwner()) Take(data::LockMode::kExclusive);
    return;
  }
  Take(use == LockUse::kWrite ? data::LockMode::kExclusive : data::LockMode::kShared);
}

void FolderLock::Take(data::LockMode mode) {
  try {
    lock_.reset();
    lock_.emplace(kLockFile, mode, fs_);
    if (!lock_->Acquire(std::chrono::seconds(game::kDataLockLimitSeconds))) ThrowBusy();
  } catch (const data::DataLockError& error) {
    throw ToolError(error.what());
  }
}

bool FolderLock::FinishPendingChange() {
  // An empty log (or none) holds nothing; any other is settled, applied or
  // not: a sysop may edit the files by hand once this command has run.
  struct stat record {};
  const bool looked = fs_.Lstat(data::kCommitRecord, &record) == 0;
  if (looked ? record.st_size == 0 && S_ISREG(record.st_mode) : errno == ENOENT) return true;
  if (!RunsAsFolderOwner()) return !data::ChangeWaiting(data::kCommitRecord, fs_);
  // Carrying out a change writes: never beside another reader.
  if (!lock_ || lock_->mode() != data::LockMode::kExclusive) Take(data::LockMode::kExclusive);
  if (const auto dropped =
          data::SettleChanges(game::ChangeFiles(), GameFolderFiles(fs_), fs_))
    LogEvent(*dropped, std::cerr);
  return true;
}

bool SettleGameFolder(data::FileSystem& fs) {
  struct stat record {};
  if (fs.Lstat(data::kCommitRecord, &record) != 0 && errno == ENOENT) return true;
  FolderLock lock(LockUse::kRead, fs);
  return lock.FinishPendingChange();
}

data::NameRule GameFolderFiles(data::FileSystem& fs) {
  return league::MemberFolderFiles("twy.ini", fs);
}

void ReadTables(Session& session) {
  FolderLock lock(LockUse::kRead, *session.game.fileSystem);
  if (!lock.FinishPendingChange())
    throw ToolError("a change that a call left unfinished (twy.commit) is waiting; run the tool "
                    "as the owner of the game folder, which finishes it");
  LoadTables(session.game);
}

namespace {

// Runs one change of the game's, turning its failures into ToolError.
void AsToolChange(Session& session, const std::function<void()>& change) {
  data::FileSystem& fs = *session.game.fileSystem;
  session.game.changeFilesAlso = GameFolderFiles(fs);
  // Settled here first, so that a record dropped on the way reaches the log:
  // the game's own settling logs through the door, which has no log here.
  {
    FolderLock lock(LockUse::kWrite, fs);
    lock.FinishPendingChange();
  }
  try {
    change();
  } catch (const door::ProgramEnd& end) {
    if (end.status == game::kMarketBusyStatus) ThrowBusy();
    throw ToolError(session.door.failure.empty() ? "the change failed" : session.door.failure);
  }
  if (!session.door.failure.empty()) throw ToolError(session.door.failure);
}

}  // namespace

void RunGameStep(Session& session, const std::function<void()>& step) {
  AsToolChange(session, step);
}

void ChangeTables(Session& session, const std::function<game::Touches()>& apply) {
  AsToolChange(session,
               [&] { game::ChangeTables(session.game, game::kLocWriteRecording, apply); });
}

void ChangeTablesAndFiles(Session& session,
                          const std::function<game::Touches(game::ExtraFiles&)>& apply) {
  AsToolChange(session, [&] {
    game::ChangeTablesAndFiles(session.game, game::kLocWriteRecording, apply);
  });
}

void ChangeWithMarketDay(Session& session, const std::function<data::NewsTable()>& read_news,
                         const std::function<game::Touches(bool ran)>& then, std::uint32_t seed) {
  AsToolChange(session, [&] {
    market::ChangeWithMarketDay(session.game, game::kLocWriteLogon, read_news, then, {}, seed);
  });
}

void WriteNewGame(const std::vector<std::pair<std::string, std::string>>& files) {
  data::FileChange change;
  change.RecoveredBy(game::ChangeFiles(), GameFolderFiles());
  for (const auto& [path, content] : files) change.Replace(path, content);
  change.Commit();
}

void RequireFolderOwner() {
  const struct stat folder = FolderStatus();
  if (folder.st_uid == ::geteuid()) return;
  if (folder.st_uid == 0) {
    std::error_code error;
    const std::string shown = std::filesystem::current_path(error).string();
    throw ToolError("the game folder belongs to root, so the user the board runs doors as "
                    "cannot change it and every call ends at logon; give the folder to that "
                    "user: chown -R USER: " + (error ? std::string(".") : shown));
  }
  const passwd* owner = ::getpwuid(folder.st_uid);
  const std::string name = owner ? owner->pw_name : std::to_string(folder.st_uid);
  throw ToolError("the game folder belongs to " + name +
                  ", the user the board runs the door as; run the tool as that user, so "
                  "the files stay theirs: " + RunAsCommand(name));
}

}  // namespace sysop
