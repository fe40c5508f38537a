// The data lock: a flock() on twy.lck (see data_lock.h).
#include "data/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace data {
namespace {

[[noreturn]] void Fail(const std::string& path, const char* doing, int err, LockMode mode) {
  throw DataLockError(path + ": " + doing + " (" + std::strerror(err) + "); " +
                      (mode == LockMode::kExclusive
                           ? "the game folder must belong to the user the board runs doors as"
                           : "reading the game needs read permission on the folder and this file"));
}

// What a lock file that is not a plain file is instead, in the sysop's words.
const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a plain file";
}

[[noreturn]] void RefuseKind(const std::string& path, mode_t mode) {
  throw DataLockError(path + ": the lock file is " + KindOf(mode) +
                      ", not a plain file, and the game never uses one elsewhere; remove it "
                      "(rm " + path + ") and a call makes a plain one");
}

// Opens the lock file without following a link at its name: a planted link
// would make the game create or open a file anywhere, with its user's (or
// root's) rights. A name that is no plain file is refused before it is
// opened, so no device or pipe is ever opened; the check after the open
// closes the gap between the two.
int OpenLockFile(const std::string& path, LockMode mode) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    RefuseKind(path, status.st_mode);
  const int access = mode == LockMode::kExclusive ? O_RDWR | O_CREAT : O_RDONLY;
  const int fd =
      ::open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    const int err = errno;
    if ((err == ELOOP || err == EISDIR) && ::lstat(path.c_str(), &status) == 0 &&
        !S_ISREG(status.st_mode))
      RefuseKind(path, status.st_mode);
    Fail(path, "cannot open the lock file", err, mode);
  }
  if (::fstat(fd, &status) != 0) {
    const int err = errno;
    ::close(fd);
    Fail(path, "cannot look at the lock file", err, mode);
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    RefuseKind(path, status.st_mode);
  }
  return fd;
}

// Another node holds the lock for the time of one write: milliseconds. The
// pauses stay short, or a node that changes the files again and again (a
// scripted caller) would take the lock back each time before a waiter looks.
constexpr std::chrono::microseconds kFirstPause{200};
constexpr std::chrono::microseconds kLongestPause{1000};

}  // namespace

DataLock::DataLock(std::string path, LockMode mode) : path_(std::move(path)), mode_(mode) {}

DataLock::~DataLock() { Release(); }

// One attempt; true when held. Each attempt opens the file afresh and closes
// it when busy, so no descriptor stays open while waiting.
bool DataLock::TryLock() {
  const int fd = OpenLockFile(path_, mode_);
  int rc;
  do {
    ++last_attempts_;
    rc = ::flock(fd, (mode_ == LockMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return false;
    Fail(path_, "cannot lock the lock file", err, mode_);
  }
  fd_ = fd;
  return true;
}

bool DataLock::Acquire(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  last_wait_ = {};
  last_attempts_ = 0;
  if (held() || TryLock()) return true;
  const auto start = Clock::now();
  const auto deadline = start + limit;
  auto pause = kFirstPause;
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
    if (TryLock()) {
      last_wait_ = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
      return true;
    }
  }
  last_wait_ = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  return false;
}

void DataLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the last descriptor of the description unlocks it
  fd_ = -1;
}

}  // namespace data
