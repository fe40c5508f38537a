// The lock that keeps two nodes out of the data files at once.
//
// Boards run one copy of the door per line against the same files. Each
// change a caller makes takes this lock, reads the files as they are now,
// writes its change and releases it, so the lock is held for the time of a
// read and a write, never while a caller reads a screen or types.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

#include "data/file_system.h"

namespace data {

// The lock file cannot be opened or locked for a reason other than another
// holder (no permission, read-only folder, no lock support). what() is one
// line naming the file and the reason.
class DataLockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a DataLock holds the file: alone, to change the data files, or
// shared with other readers, for a read that changes nothing.
enum class LockMode {
  kExclusive,  // opened for writing, made when missing
  kShared,     // opened for reading only, so any user who may read it can
};

// A flock() on the lock file. flock belongs to the open file description,
// so two DataLocks in one process exclude each other just as two processes
// do (which the tests rely on); the operating system drops it when the
// holder dies, however it dies. The descriptor is close-on-exec, so a
// program the door starts holds nothing. An exclusive lock makes the file
// when missing; a shared one never does (DataLockError). The file is never
// removed (removing it would let two holders lock two different files). A
// symbolic link is never followed, and a lock that is a link or not a plain
// file is refused: the game must not make or touch a file elsewhere. On
// NFS, Linux maps flock onto byte-range locks, which still exclude other
// machines' nodes (a shared one needs the file open for reading, an
// exclusive one for writing, as here).
//
// Waiters are served in the order they came. flock keeps no queue, so a
// waiting writer first takes a ticket: an open-file-description byte-range
// lock (F_OFD_SETLK) on one byte of twy.lck far past its end, at the
// machine's monotonic clock in nanoseconds, so a later comer's byte lies
// above it. Nothing is written: the file stays empty, and tickets are locks
// the system drops with the holder's descriptor like the flock, so a dead
// waiter leaves nothing behind. A waiter asks for the flock only once no
// byte below its own is locked. A writer that comes looks at the queue
// first: with a ticket held, it takes its own instead of the lock that is
// free for a moment between two holders. The flock alone excludes, so an
// older version of the game or a reader simply goes first, once. The
// queue is kept only on a
// local file system, where flock and byte-range locks never meet; on NFS
// and the like Linux makes flock a byte-range lock, so writers there wait
// without a queue, as readers always do.
//
// A waiter does not poll: it sleeps on inotify until the file is closed,
// which every holder does as it lets go (after unlocking), and looks again
// then; it also looks every 20 ms on its own, for a holder on another
// machine, whose close sends no word here. A dead waiter's ticket goes with
// it; one behind a waiter that lives but no longer moves (stopped, say)
// asks for the flock itself after 20 ms without a close, or after a short
// quiet spell every 100 ms while closes keep coming, and gives it back when
// a holder's close follows at once (that holder had just let go, and the
// one ahead is on its way). Without inotify it falls back to short pauses.
class DataLock {
 public:
  explicit DataLock(std::string path = "twy.lck", LockMode mode = LockMode::kExclusive,
                    FileSystem& files = SystemFileSystem());
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;
  ~DataLock();  // releases

  // Takes the lock: at once when free (or held by this object already),
  // else sleeping until a holder lets it go, for at most `limit`. Returns
  // false when another holder still has it then. Throws DataLockError when
  // the file cannot be opened or locked at all.
  bool Acquire(std::chrono::milliseconds limit);

  // Releases the lock when held. Safe to call twice.
  void Release();

  bool held() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  LockMode mode() const { return mode_; }
  // How long the last Acquire waited for another holder.
  std::chrono::microseconds last_wait() const { return last_wait_; }
  // How many lock calls (flock and fcntl) the last Acquire made.
  int last_attempts() const { return last_attempts_; }

 private:
  bool TryLock(int fd);
  bool WaitFor(int fd, std::chrono::steady_clock::time_point deadline);
  void TakeTicket(int fd);
  bool FirstInLine(int fd);
  bool SomeoneInLine(int fd);
  void DropTicket(int fd);
  int LockCall(int fd, int command, short type, off_t start, off_t length);

  std::string path_;
  LockMode mode_;
  FileSystem* files_;
  int fd_ = -1;      // open and locked, or -1
  off_t ticket_ = 0;  // the byte held in the queue, or 0
  int closes_ = -1;   // inotify, made at the first wait and kept till the end
  std::chrono::microseconds last_wait_{0};
  int last_attempts_ = 0;
};

}  // namespace data
