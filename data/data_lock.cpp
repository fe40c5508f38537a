// The data lock: a flock() on twy.lck, with a queue of byte-range locks
// (see data_lock.h).
#include "data/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "data/lock_calls.h"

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
int OpenLockFile(FileSystem& files, const std::string& path, LockMode mode) {
  struct stat status {};
  if (files.Lstat(path, &status) == 0 && !S_ISREG(status.st_mode))
    RefuseKind(path, status.st_mode);
  const int access = mode == LockMode::kExclusive ? O_RDWR | O_CREAT : O_RDONLY;
  const int fd = files.Open(path, access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    const int err = errno;
    if ((err == ELOOP || err == EISDIR) && files.Lstat(path, &status) == 0 &&
        !S_ISREG(status.st_mode))
      RefuseKind(path, status.st_mode);
    Fail(path, "cannot open the lock file", err, mode);
  }
  if (files.Fstat(fd, &status) != 0) {
    const int err = errno;
    files.Close(fd);
    Fail(path, "cannot look at the lock file", err, mode);
  }
  if (!S_ISREG(status.st_mode)) {
    files.Close(fd);
    RefuseKind(path, status.st_mode);
  }
  return fd;
}

// Another node holds the lock for the time of one write: milliseconds. A
// waiter sleeps until a holder closes the file (inotify tells it) and asks
// again then. A holder that dies closes before the kernel drops its locks,
// so the first in line looks once more soon after a wake that found the
// lock still taken; a holder on another machine (NFS) sends no word at all,
// so a waiter also looks now and then on its own.
constexpr std::chrono::milliseconds kLookAfterWake{2};
constexpr std::chrono::milliseconds kLookUnwoken{20};
// One behind a waiter that does not move on asks for the flock itself
// after 20 ms without a close, or, while closes keep waking it, after a
// short spell without one at most this far apart.
constexpr std::chrono::milliseconds kLookPastStalled{100};
constexpr std::chrono::milliseconds kQuietSpell{2};
// How long a holder's close may lag its unlock (a thread put off between
// the two, say).
constexpr std::chrono::milliseconds kCloseAfterUnlock{1};

// Where the tickets begin: far past any size the empty lock file has, and
// below them nothing is ever locked by the game.
constexpr off_t kQueueStart = off_t{1} << 40;

// A ticket: the byte at the monotonic clock, which every process of this
// machine reads alike, so a later comer's lies above.
off_t TicketNow() { return kQueueStart + 1 + static_cast<off_t>(lock_calls::MonotonicNanos()); }

bool QueueWorksOn(int fd) { return lock_calls::QueueWorksOn(fd); }
// Without inotify (no support, or its limits reached): short, growing
// pauses, so a node that changes the files again and again does not take
// the lock back each time before a waiter looks.
constexpr std::chrono::microseconds kFirstPause{200};
constexpr std::chrono::microseconds kLongestPause{1000};

// Word of each close of the lock file, for the time of one wait, on the
// lock's inotify instance; nothing when that cannot be had. Removing a
// watch costs little; closing the instance waits for the kernel to retire
// it (16 ms and more here), so the instance is kept by the lock and closed
// only once the lock is let go, never while others wait on its holder.
class CloseWatch {
 public:
  CloseWatch(int instance, const std::string& path)
      : instance_(instance),
        watch_(instance < 0 ? -1 : lock_calls::WatchCloses(instance, path)) {
    Drain();  // word of closes before this wait
  }
  ~CloseWatch() {
    if (works()) lock_calls::UnwatchCloses(instance_, watch_);
  }
  CloseWatch(const CloseWatch&) = delete;
  CloseWatch& operator=(const CloseWatch&) = delete;

  bool works() const { return watch_ >= 0; }

  // Sleeps until the file is closed or `timeout` passes; true when it was.
  bool Wait(std::chrono::milliseconds timeout) {
    // False when the time passed, or a signal came: look anyway.
    if (!lock_calls::WaitForCloses(instance_, static_cast<int>(timeout.count()))) return false;
    Drain();
    return true;
  }

 private:
  void Drain() {
    if (!works()) return;
    lock_calls::DrainCloses(instance_);
  }

  int instance_;
  int watch_;
};

}  // namespace

DataLock::DataLock(std::string path, LockMode mode, FileSystem& files)
    : path_(std::move(path)), mode_(mode), files_(&files) {}

DataLock::~DataLock() {
  Release();
  if (closes_ >= 0) lock_calls::CloseCloseWatcher(closes_);
}

// One attempt on the open lock file; true when held. The descriptor stays
// open while waiting: a waiter's close would wake the others.
bool DataLock::TryLock(int fd) {
  int rc;
  do {
    ++last_attempts_;
    rc = files_->Flock(fd, (mode_ == LockMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) return false;
    DropTicket(fd);
    files_->Close(fd);
    Fail(path_, "cannot lock the lock file", err, mode_);
  }
  return true;
}

// One byte-range lock call (never a blocking one) on the open description.
int DataLock::LockCall(int fd, int command, short type, off_t start, off_t length) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  int rc;
  do {
    ++last_attempts_;
    rc = files_->Fcntl(fd, command, &range);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0 && command == F_OFD_GETLK && range.l_type != F_UNLCK) {
    errno = EAGAIN;
    return -1;
  }
  return rc;
}

// Joins the queue. Two comers may read the same nanosecond (the second is
// refused and reads the clock again); a byte-range lock of someone else's
// over the whole file (an NFS server's for its clients, say) refuses every
// ticket, and then this waiter waits without one.
void DataLock::TakeTicket(int fd) {
  for (int tries = 0; tries < 3; ++tries) {
    const off_t ticket = TicketNow();
    if (LockCall(fd, F_OFD_SETLK, F_WRLCK, ticket, 1) == 0) {
      ticket_ = ticket;
      return;
    }
    if (errno != EAGAIN && errno != EACCES) return;  // no such locks here
  }
}

// Whether no ticket below this one is held: every waiter that came before
// has been served, has given up or has died.
bool DataLock::FirstInLine(int fd) {
  if (ticket_ == 0) return true;
  if (LockCall(fd, F_OFD_GETLK, F_WRLCK, kQueueStart, ticket_ - kQueueStart) == 0) return true;
  if (errno == EAGAIN) return false;
  DropTicket(fd);  // the queue cannot be seen: wait as readers do
  return true;
}

// Whether a writer waits in line: a ticket is held. On a file system where
// the queue is not kept, a flock may look like one, and counts for none.
bool DataLock::SomeoneInLine(int fd) {
  if (LockCall(fd, F_OFD_GETLK, F_WRLCK, kQueueStart, 0) == 0 || errno != EAGAIN) return false;
  return QueueWorksOn(fd);
}

// Leaves the queue. Done before the descriptor is closed: the close wakes
// the others, who must find the ticket gone by then.
void DataLock::DropTicket(int fd) {
  if (ticket_ == 0) return;
  struct flock range {};
  range.l_type = F_UNLCK;
  range.l_whence = SEEK_SET;
  range.l_start = kQueueStart;
  range.l_len = 0;  // to the end of every offset
  files_->Fcntl(fd, F_OFD_SETLK, &range);
  ticket_ = 0;
}

bool DataLock::Acquire(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  last_wait_ = {};
  last_attempts_ = 0;
  if (held()) return true;
  const int fd = OpenLockFile(*files_, path_, mode_);
  // A writer that finds the lock free while it passes from one holder to
  // the next must not go ahead of those in line: with a ticket held, it
  // takes its own and waits its turn.
  if (!(mode_ == LockMode::kExclusive && SomeoneInLine(fd)) && TryLock(fd)) {
    fd_ = fd;
    return true;
  }
  const auto start = Clock::now();
  const bool got = WaitFor(fd, start + limit);
  last_wait_ = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  if (!got) {
    DropTicket(fd);
    files_->Close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool DataLock::WaitFor(int fd, std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  if (mode_ == LockMode::kExclusive && QueueWorksOn(fd)) TakeTicket(fd);
  if (closes_ < 0) closes_ = lock_calls::OpenCloseWatcher();
  CloseWatch closes(closes_, path_);
  bool first = FirstInLine(fd);
  // The holder may have left before the watch began.
  if (closes.works() && first && TryLock(fd)) return true;
  bool woken = false;
  auto pause = kFirstPause;
  auto looked_past = Clock::now();
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (closes.works()) {
      // One in line behind another asks only after a spell without
      // closes: 20 ms, or a short one when closes keep coming.
      const auto spell = first ? (woken ? kLookAfterWake : kLookUnwoken)
                         : now - looked_past >= kLookPastStalled ? kQuietSpell
                                                                 : kLookUnwoken;
      woken = closes.Wait(std::min(left, spell));
    } else {
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, kLongestPause);
      woken = now - looked_past < kLookPastStalled;  // no word: only the longer bound
    }
    if (!first) first = FirstInLine(fd);
    if (first) {
      if (TryLock(fd)) return true;
      continue;
    }
    // Someone ahead has not moved on. While closes come, it still may; after
    // a quiet spell a free lock means it no longer takes its turn, unless a
    // holder let go just now: its close follows its unlock within moments,
    // and then the lock goes back to the one ahead.
    if (woken) continue;
    looked_past = Clock::now();
    if (!TryLock(fd)) continue;
    if (!closes.Wait(kCloseAfterUnlock)) return true;
    files_->Flock(fd, LOCK_UN);
    woken = true;
  }
}

void DataLock::Release() {
  if (fd_ < 0) return;
  // Unlocked before the close, so a waiter the close wakes finds it free.
  files_->Flock(fd_, LOCK_UN);
  DropTicket(fd_);
  files_->Close(fd_);
  fd_ = -1;
}

}  // namespace data
