// The data lock: a flock() on twy.lck (see data_lock.h).
#include "data/data_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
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

// Another node holds the lock for the time of one write: milliseconds. A
// waiter sleeps until a holder closes the file (inotify tells it) and asks
// again then. A holder that dies or an older version closes before the
// kernel drops its lock, so one more look follows soon after a wake that
// found the lock still taken; a holder on another machine (NFS) sends no
// word at all, so a waiter also looks now and then on its own.
constexpr std::chrono::milliseconds kLookAfterWake{2};
constexpr std::chrono::milliseconds kLookUnwoken{20};
// Without inotify (no support, or its limits reached): short, growing
// pauses, so a node that changes the files again and again does not take
// the lock back each time before a waiter looks.
constexpr std::chrono::microseconds kFirstPause{200};
constexpr std::chrono::microseconds kLongestPause{1000};

// Word of each close of the lock file, or nothing when it cannot be had.
class CloseWatch {
 public:
  explicit CloseWatch(const std::string& path)
      : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ >= 0 &&
        inotify_add_watch(fd_, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_DONT_FOLLOW) <
            0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~CloseWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  CloseWatch(const CloseWatch&) = delete;
  CloseWatch& operator=(const CloseWatch&) = delete;

  bool works() const { return fd_ >= 0; }

  // Sleeps until the file is closed or `timeout` passes; true when it was.
  bool Wait(std::chrono::milliseconds timeout) {
    pollfd ready{fd_, POLLIN, 0};
    const int rc = ::poll(&ready, 1, static_cast<int>(timeout.count()));
    if (rc <= 0) return false;  // the time passed, or a signal: look anyway
    alignas(inotify_event) char events[4096];
    while (::read(fd_, events, sizeof events) > 0) {
    }
    return true;
  }

 private:
  int fd_;
};

}  // namespace

DataLock::DataLock(std::string path, LockMode mode) : path_(std::move(path)), mode_(mode) {}

DataLock::~DataLock() { Release(); }

// One attempt on the open lock file; true when held. The descriptor stays
// open while waiting: a waiter's close would wake the others.
bool DataLock::TryLock(int fd) {
  int rc;
  do {
    ++last_attempts_;
    rc = ::flock(fd, (mode_ == LockMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) return false;
    ::close(fd);
    Fail(path_, "cannot lock the lock file", err, mode_);
  }
  return true;
}

bool DataLock::Acquire(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  last_wait_ = {};
  last_attempts_ = 0;
  if (held()) return true;
  const int fd = OpenLockFile(path_, mode_);
  if (TryLock(fd)) {
    fd_ = fd;
    return true;
  }
  const auto start = Clock::now();
  const bool got = WaitFor(fd, start + limit);
  last_wait_ = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  if (!got) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool DataLock::WaitFor(int fd, std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  CloseWatch closes(path_);
  // The holder may have left before the watch began.
  if (closes.works() && TryLock(fd)) return true;
  bool woken = false;
  auto pause = kFirstPause;
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (closes.works()) {
      woken = closes.Wait(std::min(left, woken ? kLookAfterWake : kLookUnwoken));
    } else {
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, kLongestPause);
    }
    if (TryLock(fd)) return true;
  }
}

void DataLock::Release() {
  if (fd_ < 0) return;
  // Unlocked before the close, so a waiter the close wakes finds it free.
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace data
