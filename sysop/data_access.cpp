// The lock and the writer behind data_access.h.
#include "sysop/data_access.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "data/data_files.h"
#include "data/file_error.h"
#include "sysop/game_folder.h"

namespace sysop {

namespace {

struct stat FolderStatus() {
  struct stat folder {};
  if (::stat(".", &folder) != 0)
    throw ToolError(std::string("cannot look at the game folder: ") + std::strerror(errno));
  return folder;
}

bool RunsAsFolderOwner() { return FolderStatus().st_uid == ::geteuid(); }

}  // namespace

void RequireFolderOwner() {
  const struct stat folder = FolderStatus();
  if (folder.st_uid == ::geteuid()) return;
  const passwd* owner = ::getpwuid(folder.st_uid);
  const std::string name = owner ? owner->pw_name : std::to_string(folder.st_uid);
  throw ToolError("the game folder belongs to " + name +
                  ", the user the board runs the door as; run the tool as that user "
                  "(sudo -u " + name + " tradewyn-sysop ...) so the files stay theirs");
}

FolderLock::FolderLock(Kind kind) {
  if (kind == kChange || RunsAsFolderOwner()) {
    fd_ = ::open("twy.lck", O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  } else {
    fd_ = ::open("twy.lck", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0 && errno == ENOENT) return;  // no call has ever run here
  }
  if (fd_ < 0)
    throw ToolError(std::string("twy.lck: cannot open the game's lock: ") +
                    std::strerror(errno) + "; run the tool as the owner of the game folder");
  const int how = (kind == kChange ? LOCK_EX : LOCK_SH) | LOCK_NB;
  for (int waited = 0;; ++waited) {
    if (::flock(fd_, how) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (waited == kLockWait) {
      ::close(fd_);
      throw ToolError("the game is busy: a call has held twy.lck for " +
                      std::to_string(kLockWait) + " seconds; try again later");
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  const int error = errno;
  ::close(fd_);
  throw ToolError(std::string("twy.lck: cannot lock: ") + std::strerror(error));
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

void WriteChange(const TableChange& change) {
  if (change.stocks) data::WriteStockFile(*change.stocks);
  if (change.players) data::WritePlayerFile(*change.players);
  if (change.day) data::WriteDayFile(*change.day);
}

void WriteNewFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [path, content] : files) {
    std::ofstream out(path + ".new", std::ios::binary);
    out << content;
    out.close();
    if (!out || std::rename((path + ".new").c_str(), path.c_str()) != 0)
      throw data::FileError(data::FileProblem::kCannotWrite, "could not write " + path);
  }
}

}  // namespace sysop
