// The lock that keeps two nodes out of the data files at once.
//
// Boards run one copy of the door per line against the same files, and the
// game loads its files at the start of a call and writes them at the end. The
// door link takes this lock before loading and holds it until after
// recording, so overlapping calls follow each other instead of losing one
// caller's changes.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

namespace door {

// The lock file cannot be opened or locked for a reason other than another
// holder (no permission, read-only folder, no lock support). what() is one
// line naming the file and the reason.
class NodeLockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An exclusive flock() on the lock file. flock belongs to the open file
// description, so two NodeLocks in one process exclude each other just as two
// processes do (which the tests rely on); the operating system drops it when
// the holder dies, however it dies. The descriptor is close-on-exec, so a
// program the door starts holds nothing. The file is created when missing and
// never removed (removing it would let two holders lock two different files);
// while held it holds the holder's pid and a line end, for the sysop.
// On NFS, Linux maps flock onto byte-range locks, which still exclude other
// machines' nodes.
class NodeLock {
 public:
  // `path`: the lock file, by default in the current directory. `tick`: the
  // time between retries while another node holds the lock (tests shorten it).
  explicit NodeLock(std::string path = "twy.lck",
                    std::chrono::milliseconds tick = std::chrono::seconds(1));
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;
  ~NodeLock();  // releases

  // Takes the lock. Tries at once; while another node holds it, calls
  // on_wait_tick(seconds_left) with wait_seconds, wait_seconds - 1, ..., 1,
  // waiting one tick after each call and trying again. Returns true once
  // held (at once when this object holds it already), false when the lock is
  // still busy after the last tick. If on_wait_tick throws (the caller hung
  // up), nothing stays held or open and the exception passes on. Throws
  // NodeLockError when the file cannot be opened or locked at all.
  bool Acquire(int wait_seconds, const std::function<void(int seconds_left)>& on_wait_tick);

  // Releases the lock when held; clears the pid first. Safe to call twice.
  void Release();

  bool held() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  bool TryLock();

  std::string path_;
  std::chrono::milliseconds tick_;
  int fd_ = -1;  // open and locked, or -1
};

}  // namespace door
