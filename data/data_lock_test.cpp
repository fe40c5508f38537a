// Tests of the data lock: two holders in one process, and a holder that dies.
#include "data/data_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
  void SetUp() override {
    std::string tmpl = testing::TempDir() + "lockXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/twy.lck";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_, path_;
};

TEST_F(DataLockTest, FreeLockIsTakenAtOnce) {
  DataLock lock(path_);
  ASSERT_TRUE(lock.Acquire(milliseconds(0)));
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(lock.last_wait().count(), 0);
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
  std::thread release([&] {
    std::this_thread::sleep_for(milliseconds(20));
    first.Release();
  });
  EXPECT_TRUE(second.Acquire(milliseconds(5000)));
  release.join();
  EXPECT_GE(second.last_wait(), milliseconds(20));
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

}  // namespace
}  // namespace data
