// The node lock: an exclusive flock() on twy.lck (see node_lock.h).
#include "door/node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace door {
namespace {

[[noreturn]] void Fail(const std::string& path, const char* doing, int err) {
  throw NodeLockError(path + ": " + doing + " (" + std::strerror(err) + ")");
}

void CloseQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace

NodeLock::NodeLock(std::string path, std::chrono::milliseconds tick)
    : path_(std::move(path)), tick_(tick) {}

NodeLock::~NodeLock() { Release(); }

// One attempt; true when held. Each attempt opens the file afresh and closes
// it when busy, so no descriptor stays open while waiting.
bool NodeLock::TryLock() {
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) Fail(path_, "cannot open the lock file", errno);
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    CloseQuietly(fd);
    if (err == EWOULDBLOCK) return false;
    Fail(path_, "cannot lock the lock file", err);
  }
  fd_ = fd;
  // The pid is for the sysop only; a failure to write it changes nothing.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] const ssize_t n = ::pwrite(fd_, pid.data(), pid.size(), 0);
  }
  return true;
}

bool NodeLock::Acquire(int wait_seconds,
                       const std::function<void(int seconds_left)>& on_wait_tick) {
  if (held() || TryLock()) return true;
  for (int left = wait_seconds; left > 0; --left) {
    if (on_wait_tick) on_wait_tick(left);  // may throw: nothing is open here
    std::this_thread::sleep_for(tick_);
    if (TryLock()) return true;
  }
  return false;
}

void NodeLock::Release() {
  if (fd_ < 0) return;
  [[maybe_unused]] const int rc = ::ftruncate(fd_, 0);
  ::close(fd_);  // closing the last descriptor of the description unlocks it
  fd_ = -1;
}

}  // namespace door
