// The data lock: an exclusive flock() on twy.lck (see data_lock.h).
#include "data/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace data {
namespace {

[[noreturn]] void Fail(const std::string& path, const char* doing, int err) {
  throw DataLockError(path + ": " + doing + " (" + std::strerror(err) +
                      "); the game folder must belong to the user the board runs doors as");
}

// Another node holds the lock for the time of one write: milliseconds. The
// pauses stay short, or a node that changes the files again and again (a
// scripted caller) would take the lock back each time before a waiter looks.
constexpr std::chrono::microseconds kFirstPause{200};
constexpr std::chrono::microseconds kLongestPause{1000};

}  // namespace

DataLock::DataLock(std::string path) : path_(std::move(path)) {}

DataLock::~DataLock() { Release(); }

// One attempt; true when held. Each attempt opens the file afresh and closes
// it when busy, so no descriptor stays open while waiting.
bool DataLock::TryLock() {
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) Fail(path_, "cannot open the lock file", errno);
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return false;
    Fail(path_, "cannot lock the lock file", err);
  }
  fd_ = fd;
  return true;
}

bool DataLock::Acquire(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  last_wait_ = {};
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
