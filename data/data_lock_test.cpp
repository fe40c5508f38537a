// Tests of the data lock: two holders in one process, a holder that dies,
// readers sharing it, lock files that are not plain files, and the order
// in which waiters are served.
#include "data/data_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace data {
namespace {

using std::chrono::milliseconds;

// The descriptors open in this process that refer to `path`.
std::vector<int> DescriptorsOf(const std::string& path) {
  std::vector<int> found;
  const auto target = std::filesystem::canonical(path);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto link = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && link == target) found.push_back(std::stoi(entry.path().filename().string()));
  }
  return found;
}

class DataLockTest : public testing::Test {
 protected:
  const testing_support::TempDir temp_;
  const std::string dir_ = temp_.path().string();
  const std::string path_ = dir_ + "/twy.lck";
};

TEST_F(DataLockTest, FreeLockIsTakenAtOnce) {
  DataLock lock(path_);
  ASSERT_TRUE(lock.Acquire(milliseconds(0)));
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(lock.last_wait().count(), 0);
  EXPECT_EQ(lock.last_attempts(), 2);          // a look at the queue and one flock, nothing more
  EXPECT_TRUE(lock.Acquire(milliseconds(0)));  // already held
  lock.Release();
  EXPECT_FALSE(lock.held());
  lock.Release();  // twice is harmless
}

TEST_F(DataLockTest, SecondHolderWaitsItsLimitThenGivesUpHoldingNothing) {
  DataLock first(path_), second(path_);
  ASSERT_TRUE(first.Acquire(milliseconds(0)));
  EXPECT_FALSE(second.Acquire(milliseconds(30)));
  EXPECT_GE(second.last_wait(), milliseconds(30));
  EXPECT_FALSE(second.held());
  EXPECT_EQ(DescriptorsOf(path_).size(), 1u);  // only the holder's
}

TEST_F(DataLockTest, WaitingHolderGetsTheLockSoonAfterItIsReleased) {
  DataLock first(path_), second(path_);
  ASSERT_TRUE(first.Acquire(milliseconds(0)));
  // When the release begins, on the steady clock: a loaded machine may run
  // the whole release before the wait starts, so the test judges the order
  // of the two, not how long the wait was.
  std::atomic<std::chrono::steady_clock::rep> releasing{0};
  std::thread release([&] {
    std::this_thread::sleep_for(milliseconds(20));
    releasing = std::chrono::steady_clock::now().time_since_epoch().count();
    first.Release();
  });
  EXPECT_TRUE(second.Acquire(milliseconds(5000)));
  const auto taken = std::chrono::steady_clock::now().time_since_epoch();
  release.join();
  const std::chrono::steady_clock::duration released(releasing.load());
  EXPECT_GE(taken, released);  // not while the first still held it
  EXPECT_LT(taken - released, std::chrono::seconds(2));  // soon, not at the limit
  EXPECT_FALSE(DataLock(path_).Acquire(milliseconds(0)));
}

TEST_F(DataLockTest, DescriptorIsCloseOnExec) {
  DataLock lock(path_);
  ASSERT_TRUE(lock.Acquire(milliseconds(0)));
  const auto fds = DescriptorsOf(path_);
  ASSERT_EQ(fds.size(), 1u);
  EXPECT_TRUE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
}

TEST_F(DataLockTest, HolderThatDiesIsReleasedByTheSystem) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DataLock lock(path_);
    const char ok = lock.Acquire(milliseconds(0)) ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
    for (;;) ::pause();  // killed below, without any clean-up
  }
  ::close(ready[1]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(ok, 'y');

  DataLock mine(path_);
  EXPECT_FALSE(mine.Acquire(milliseconds(0)));
  ::kill(child, SIGKILL);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(mine.Acquire(milliseconds(1000)));
}

TEST_F(DataLockTest, UnopenableLockFileIsAnError) {
  DataLock lock(dir_ + "/no/such/folder/twy.lck");
  try {
    lock.Acquire(milliseconds(0));
    ADD_FAILURE() << "locked";
  } catch (const DataLockError& e) {
    EXPECT_EQ(std::string(e.what()),
              dir_ + "/no/such/folder/twy.lck: cannot open the lock file (No such file or "
                     "directory); the game folder must belong to the user the board runs "
                     "doors as");
  }
}

TEST_F(DataLockTest, ReadersShareTheLockAndExcludeAWriter) {
  { DataLock make(path_); ASSERT_TRUE(make.Acquire(milliseconds(0))); }
  DataLock reader(path_, LockMode::kShared), other(path_, LockMode::kShared), writer(path_);
  ASSERT_TRUE(reader.Acquire(milliseconds(0)));
  EXPECT_TRUE(other.Acquire(milliseconds(0)));
  EXPECT_FALSE(writer.Acquire(milliseconds(0)));
  reader.Release();
  other.Release();
  ASSERT_TRUE(writer.Acquire(milliseconds(0)));
  EXPECT_FALSE(DataLock(path_, LockMode::kShared).Acquire(milliseconds(0)));
}

// Nobody may write the lock file: a reader still takes the lock, a writer
// cannot. Root writes whatever the mode says, so there the reader's open is
// checked by its flags instead.
TEST_F(DataLockTest, ReaderNeedsOnlyReadPermission) {
  { std::ofstream(path_) << ""; }
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  DataLock reader(path_, LockMode::kShared);
  ASSERT_TRUE(reader.Acquire(milliseconds(0)));
  const auto fds = DescriptorsOf(path_);
  ASSERT_EQ(fds.size(), 1u);
  EXPECT_EQ(::fcntl(fds[0], F_GETFL) & O_ACCMODE, O_RDONLY);
  reader.Release();
  if (::geteuid() != 0) {
    EXPECT_THROW(DataLock(path_).Acquire(milliseconds(0)), DataLockError);
  }
}

// What the folder holds: each name with its kind and its bytes (a link's
// target), walked below the folder.
void SnapshotInto(const std::filesystem::path& dir, const std::string& prefix,
                  std::map<std::string, std::string>& files) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = prefix + entry.path().filename().string();
    const auto status = fs::symlink_status(entry.path());
    if (fs::is_symlink(status)) {
      files[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      files[name] = "file " + bytes.str();
    } else if (fs::is_directory(status)) {
      files[name] = "folder";
      SnapshotInto(entry.path(), name + "/", files);
    } else {
      files[name] = "other";
    }
  }
}

std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  SnapshotInto(dir, "", files);
  return files;
}

// A hostile or damaged twy.lck, for a writer and a reader: refused with one
// line naming it, the folder left exactly as it was (no file made at a
// link's target), or taken with the files as expected.
TEST_F(DataLockTest, LockFileThatIsNoPlainFile) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> make;
    const char* refusal;  // nullptr: the lock is taken
  };
  const Case cases[] = {
      {"link to a missing file",
       [](const std::string& dir) {
         std::filesystem::create_directory(dir + "/etc");
         std::filesystem::create_symlink(dir + "/etc/nologin", dir + "/twy.lck");
       },
       "twy.lck: the lock file is a symbolic link, not a plain file, and the game never uses one "
       "elsewhere; remove it (rm twy.lck) and a call makes a plain one"},
      {"link to a file",
       [](const std::string& dir) {
         std::ofstream(dir + "/notes.txt") << "the sysop's notes\n";
         std::filesystem::create_symlink("notes.txt", dir + "/twy.lck");
       },
       "twy.lck: the lock file is a symbolic link"},
      {"link to a link to the lock's place",
       [](const std::string& dir) {
         std::filesystem::create_symlink("twy.lck", dir + "/other.lck");
         std::filesystem::create_symlink("other.lck", dir + "/twy.lck");
       },
       "twy.lck: the lock file is a symbolic link"},
      {"folder", [](const std::string& dir) { std::filesystem::create_directory(dir + "/twy.lck"); },
       "twy.lck: the lock file is a folder, not a plain file"},
      {"named pipe",
       [](const std::string& dir) { ASSERT_EQ(::mkfifo((dir + "/twy.lck").c_str(), 0600), 0); },
       "twy.lck: the lock file is a named pipe, not a plain file"},
      {"plain file", [](const std::string& dir) { std::ofstream(dir + "/twy.lck") << "held\n"; },
       nullptr},
  };
  for (const LockMode mode : {LockMode::kExclusive, LockMode::kShared}) {
    for (const Case& c : cases) {
      const std::string what =
          std::string(c.name) + (mode == LockMode::kShared ? ", shared" : ", exclusive");
      const testing_support::TempDir folder;  // entered
      const std::string dir = folder.path().string();
      c.make(dir);
      const auto before = Snapshot(dir);
      DataLock lock("twy.lck", mode);
      std::string refused;
      try {
        EXPECT_TRUE(lock.Acquire(milliseconds(0))) << what;
      } catch (const DataLockError& e) {
        refused = e.what();
      }
      lock.Release();
      if (c.refusal) {
        EXPECT_EQ(refused.find(c.refusal), 0u) << what << ": " << refused;
        EXPECT_EQ(refused.find('\n'), std::string::npos) << what;
      } else {
        EXPECT_EQ(refused, "") << what;
      }
      EXPECT_EQ(Snapshot(dir), before) << what;
    }
  }
}

// A missing lock file is made by a writer, never by a reader.
TEST_F(DataLockTest, OnlyAWriterMakesAMissingLockFile) {
  DataLock reader(path_, LockMode::kShared);
  try {
    reader.Acquire(milliseconds(0));
    ADD_FAILURE() << "locked";
  } catch (const DataLockError& e) {
    EXPECT_EQ(std::string(e.what()),
              path_ + ": cannot open the lock file (No such file or directory); reading the "
                      "game needs read permission on the folder and this file");
  }
  EXPECT_TRUE(Snapshot(dir_).empty());
  DataLock writer(path_);
  ASSERT_TRUE(writer.Acquire(milliseconds(0)));
  EXPECT_EQ(Snapshot(dir_), (std::map<std::string, std::string>{{"twy.lck", "file "}}));
}

// Waiters in threads of this process, each with its own DataLock, as
// nodes are: each is started once the one before it waits, and notes when
// it is served.
class Waiters {
 public:
  explicit Waiters(std::string path) : path_(std::move(path)) {}
  ~Waiters() { Join(); }

  // Starts one that waits up to `limit`, then gives its place a moment to
  // settle so the next comes later.
  void Add(milliseconds limit = milliseconds(10000), milliseconds hold = milliseconds(2)) {
    const int number = static_cast<int>(threads_.size());
    threads_.emplace_back([this, number, limit, hold] {
      DataLock lock(path_);
      const bool got = lock.Acquire(limit);
      {
        std::lock_guard<std::mutex> guard(mutex_);
        (got ? served_ : gave_up_).push_back(number);
        if (got) served_at_.push_back(std::chrono::steady_clock::now());
      }
      std::this_thread::sleep_for(hold);
    });
    std::this_thread::sleep_for(milliseconds(30));
  }

  void Join() {
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
  }
  std::vector<int> served() {
    std::lock_guard<std::mutex> guard(mutex_);
    return served_;
  }
  std::vector<int> gave_up() {
    std::lock_guard<std::mutex> guard(mutex_);
    return gave_up_;
  }
  std::chrono::steady_clock::time_point first_served_at() {
    std::lock_guard<std::mutex> guard(mutex_);
    return served_at_.empty() ? std::chrono::steady_clock::time_point::max() : served_at_[0];
  }

 private:
  std::string path_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::vector<int> served_, gave_up_;
  std::vector<std::chrono::steady_clock::time_point> served_at_;
};

// Whether any byte of the lock file is locked by a byte-range lock.
bool AnyRangeLocked(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  const int rc = ::fcntl(fd, F_OFD_GETLK, &range);
  ::close(fd);
  return rc != 0 || range.l_type != F_UNLCK;
}

// A writer that comes while the lock is free for a moment between two
// holders, with another waiting in line (its ticket held, not yet woken),
// does not go ahead of it; a reader is in no line.
TEST_F(DataLockTest, ANewcomerDoesNotGoAheadOfOneInLine) {
  {
    DataLock make(path_);
    ASSERT_TRUE(make.Acquire(milliseconds(0)));
  }
  const int in_line = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(in_line, 0);
  struct flock ticket {};
  ticket.l_type = F_WRLCK;
  ticket.l_whence = SEEK_SET;
  ticket.l_start = (off_t{1} << 40) + 1;  // the queue's first byte
  ticket.l_len = 1;
  ASSERT_EQ(::fcntl(in_line, F_OFD_SETLK, &ticket), 0);
  DataLock newcomer(path_);
  EXPECT_FALSE(newcomer.Acquire(milliseconds(0)));
  DataLock reader(path_, LockMode::kShared);
  EXPECT_TRUE(reader.Acquire(milliseconds(0)));
  reader.Release();
  ::close(in_line);  // served, or gone
  EXPECT_TRUE(newcomer.Acquire(milliseconds(0)));
}

// Waiters behind a writer or behind readers are served first come, first
// served, and leave nothing in the file or its locks.
TEST_F(DataLockTest, WaitersAreServedInTheOrderTheyCame) {
  for (const LockMode mode : {LockMode::kExclusive, LockMode::kShared}) {
    { DataLock make(path_); ASSERT_TRUE(make.Acquire(milliseconds(0))); }
    DataLock holder(path_, mode);
    ASSERT_TRUE(holder.Acquire(milliseconds(0)));
    Waiters waiters(path_);
    for (int n = 0; n < 6; ++n) waiters.Add();
    holder.Release();
    waiters.Join();
    EXPECT_EQ(waiters.served(), (std::vector<int>{0, 1, 2, 3, 4, 5}))
        << (mode == LockMode::kShared ? "behind readers" : "behind a writer");
    EXPECT_EQ(std::filesystem::file_size(path_), 0u);
    EXPECT_FALSE(AnyRangeLocked(path_));
  }
}

// A waiter is on its way as soon as it has the lock: what it made to wait
// with (closing an inotify instance can take the kernel 10-20 ms) is put
// away only once it lets go, so nobody waits on that.
TEST_F(DataLockTest, WaiterThatGetsTheLockMovesOnAtOnce) {
  std::vector<std::chrono::steady_clock::duration> waits;
  for (int round = 0; round < 10; ++round) {
    DataLock holder(path_);
    ASSERT_TRUE(holder.Acquire(milliseconds(0)));
    std::chrono::steady_clock::time_point released, served;
    std::thread waiter([&] {
      DataLock lock(path_);
      EXPECT_TRUE(lock.Acquire(milliseconds(5000)));
      served = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(milliseconds(10));
    released = std::chrono::steady_clock::now();
    holder.Release();
    waiter.join();
    waits.push_back(served - released);
  }
  // The middle round: the close would delay every one, while a loaded
  // machine's scheduling delays a few.
  std::sort(waits.begin(), waits.end());
  EXPECT_LT(waits[waits.size() / 2], milliseconds(12));  // the close alone took 16-24 ms
}

// A node killed while it waits in line, or while it holds the lock it
// waited for, holds up nobody; nor does one that is stopped in line.
TEST_F(DataLockTest, NodeThatDiesOrStopsInLineHoldsUpNobody) {
  enum class Fate { kDiesWaiting, kStopsWaiting, kDiesHolding };
  for (const Fate fate : {Fate::kDiesWaiting, Fate::kStopsWaiting, Fate::kDiesHolding}) {
    const char* what = fate == Fate::kDiesWaiting    ? "dies waiting"
                       : fate == Fate::kStopsWaiting ? "stops waiting"
                                                     : "dies holding";
    DataLock holder(path_);
    ASSERT_TRUE(holder.Acquire(milliseconds(0)));
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(told[0]);
      DataLock lock(path_);
      if (::write(told[1], "q", 1) != 1) ::_exit(1);
      const char got = lock.Acquire(milliseconds(20000)) ? 'y' : 'n';
      if (::write(told[1], &got, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(told[1]);
    char word = 0;
    ASSERT_EQ(::read(told[0], &word, 1), 1);
    std::this_thread::sleep_for(milliseconds(50));  // in line
    Waiters behind(path_);
    behind.Add();
    if (fate == Fate::kDiesWaiting) ::kill(child, SIGKILL);
    if (fate == Fate::kStopsWaiting) ::kill(child, SIGSTOP);
    const auto released = std::chrono::steady_clock::now();
    holder.Release();
    if (fate == Fate::kDiesHolding) {
      ASSERT_EQ(::read(told[0], &word, 1), 1) << what;
      EXPECT_EQ(word, 'y') << what;
      // (On a loaded machine the one behind may have gone first, past a
      // waiter slow to wake; what counts here is that the death frees it.)
      ::kill(child, SIGKILL);
    }
    behind.Join();
    EXPECT_EQ(behind.served(), std::vector<int>{0}) << what;
    EXPECT_LT(behind.first_served_at() - released, milliseconds(1000)) << what;
    ::kill(child, SIGKILL);
    ::kill(child, SIGCONT);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    ::close(told[0]);
  }
}

// One that gives up at its limit leaves the line: the one behind it is
// served as soon as the holder lets go.
TEST_F(DataLockTest, WaiterThatGivesUpLeavesTheLine) {
  DataLock holder(path_);
  ASSERT_TRUE(holder.Acquire(milliseconds(0)));
  Waiters waiters(path_);
  waiters.Add(milliseconds(40));
  waiters.Add();
  std::this_thread::sleep_for(milliseconds(40));  // the first has given up
  EXPECT_EQ(waiters.gave_up(), std::vector<int>{0});
  const auto released = std::chrono::steady_clock::now();
  holder.Release();
  waiters.Join();
  EXPECT_EQ(waiters.served(), std::vector<int>{1});
  EXPECT_LT(waiters.first_served_at() - released, milliseconds(18));  // not the 20 ms pass-by
  EXPECT_FALSE(AnyRangeLocked(path_));
}

// The real calls, but for byte-range locks, which this file system has
// none of; counted.
class NoRangeLocks final : public FileSystem {
 public:
  std::atomic<int> flocks{0}, ranges{0};
  int Flock(int fd, int operation) override {
    ++flocks;
    return FileSystem::Flock(fd, operation);
  }
  int Fcntl(int, int, struct flock*) override {
    ++ranges;
    errno = EINVAL;
    return -1;
  }
};

// Where no queue can be kept (no byte-range locks, or a byte-range lock
// of someone else's over the whole file, as an NFS server's), writers
// still exclude each other and a waiter is served when the holder lets go.
TEST_F(DataLockTest, WithoutAQueueWritersStillWaitAndExclude) {
  for (const bool foreign : {false, true}) {
    const char* what = foreign ? "whole file locked by another" : "no byte-range locks";
    NoRangeLocks refusing;
    FileSystem& files = foreign ? SystemFileSystem() : refusing;
    { DataLock make(path_); ASSERT_TRUE(make.Acquire(milliseconds(0))); }
    const int other = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (foreign) {
      ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &whole), 0);
    }
    DataLock first(path_, LockMode::kExclusive, files), second(path_, LockMode::kExclusive, files);
    ASSERT_TRUE(first.Acquire(milliseconds(0))) << what;
    EXPECT_FALSE(second.Acquire(milliseconds(30))) << what;
    std::thread release([&] {
      std::this_thread::sleep_for(milliseconds(20));
      first.Release();
    });
    EXPECT_TRUE(second.Acquire(milliseconds(5000))) << what;
    release.join();
    EXPECT_FALSE(DataLock(path_).Acquire(milliseconds(0))) << what;
    second.Release();
    if (!foreign) {
      EXPECT_GT(refusing.flocks.load(), 0) << what;  // the calls go through the seam
      EXPECT_GT(refusing.ranges.load(), 0) << what;
    }
    ::close(other);
  }
}

}  // namespace
}  // namespace data
