// Tests of the node lock: two holders in one process, and a holder that dies.
#include "door/node_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace door {
namespace {

using std::chrono::milliseconds;

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The descriptors open in this process that refer to `path`.
std::vector<int> DescriptorsOf(const std::string& path) {
  // `path` must exist, since canonical() throws otherwise. It resolves symbolic links because the
  // /proc/self/fd links name the resolved file.
  std::vector<int> found;
  const auto target = std::filesystem::canonical(path);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto link = std::filesystem::read_symlink(entry.path(), ec);
    // Links that cannot be read are skipped; pipes and sockets read as text such as "pipe:[123]",
    // which matches no path.
    if (!ec && link == target) found.push_back(std::stoi(entry.path().filename().string()));
  }
  return found;
}

class NodeLockTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = testing::TempDir() + "lockXXXXXX";
    // mkdtemp() replaces the six X's in place, so afterwards `tmpl` names the new folder.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/twy.lck";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // NodeLock can be neither copied nor moved; returning the temporary works because it is built
  // directly in the caller's object.
  NodeLock MakeLock() { return NodeLock(path_, milliseconds(5)); }

  std::string dir_, path_;
  std::vector<int> ticks_;
  std::function<void(int)> record_ = [this](int left) { ticks_.push_back(left); };
};

TEST_F(NodeLockTest, FreeLockIsTakenAtOnceAndNamesItsHolder) {
  NodeLock lock = MakeLock();
  ASSERT_TRUE(lock.Acquire(30, record_));
  EXPECT_TRUE(lock.held());
  EXPECT_TRUE(ticks_.empty());
  EXPECT_EQ(Slurp(path_), std::to_string(::getpid()) + "\n");
  // Acquire returns on held() before opening the file. A fresh attempt would use a second open
  // file description and be shut out by this object's own lock.
  EXPECT_TRUE(lock.Acquire(30, record_));  // already held
  EXPECT_TRUE(ticks_.empty());

  lock.Release();
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(Slurp(path_), "");
  lock.Release();  // twice is harmless
}

TEST_F(NodeLockTest, SecondNodeCountsDownThenGivesUp) {
  NodeLock first = MakeLock(), second = MakeLock();
  ASSERT_TRUE(first.Acquire(0, nullptr));
  EXPECT_FALSE(second.Acquire(3, record_));
  // Three ticks mean four attempts: one at once, then one after each tick.
  EXPECT_EQ(ticks_, (std::vector<int>{3, 2, 1}));
  EXPECT_FALSE(second.held());
  EXPECT_EQ(DescriptorsOf(path_).size(), 1u);  // only the holder's
  EXPECT_FALSE(second.Acquire(0, record_));    // no wait: one try, no tick
  EXPECT_EQ(ticks_.size(), 3u);
}

TEST_F(NodeLockTest, WaitingNodeGetsTheLockWhenTheHolderLeaves) {
  // The optional lets the test destroy this lock by hand further down, and it is built in place
  // because it cannot be moved.
  std::optional<NodeLock> second(std::in_place, path_, milliseconds(5));
  {
    NodeLock first = MakeLock();
    ASSERT_TRUE(first.Acquire(0, nullptr));
    EXPECT_TRUE(second->Acquire(5, [&](int left) {
      ticks_.push_back(left);
      // The attempts at once and after tick 5 fail; the release during tick 4 lets the next one
      // succeed, so 3, 2 and 1 are not reported.
      if (left == 4) first.Release();
    }));
  }
  EXPECT_EQ(ticks_, (std::vector<int>{5, 4}));
  EXPECT_TRUE(second->held());
  EXPECT_FALSE(MakeLock().Acquire(0, nullptr));

  second.reset();  // the destructor releases
  EXPECT_TRUE(MakeLock().Acquire(0, nullptr));
}

TEST_F(NodeLockTest, CallerHangingUpWhileWaitingLeavesNothingOpen) {
  NodeLock first = MakeLock(), second = MakeLock();
  ASSERT_TRUE(first.Acquire(0, nullptr));
  // The exception leaves on the first tick, before any sleep, so the 30 costs no time.
  EXPECT_THROW(second.Acquire(30, [](int) { throw std::runtime_error("caller gone"); }),
               std::runtime_error);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(DescriptorsOf(path_).size(), 1u);
  first.Release();
  EXPECT_TRUE(second.Acquire(0, nullptr));
}

TEST_F(NodeLockTest, DescriptorIsCloseOnExec) {
  NodeLock lock = MakeLock();
  ASSERT_TRUE(lock.Acquire(0, nullptr));
  const auto fds = DescriptorsOf(path_);
  ASSERT_EQ(fds.size(), 1u);
  EXPECT_TRUE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
}

TEST_F(NodeLockTest, HolderThatDiesIsReleasedByTheSystem) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The fork comes before this test opens the lock file: a descriptor inherited across fork shares
  // its lock with the parent.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NodeLock lock(path_);
    const char ok = lock.Acquire(0, nullptr) ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
    for (;;) ::pause();  // killed below, without any clean-up
  }
  ::close(ready[1]);
  char ok = 0;
  // Blocks until the child has tried the lock. With the parent's write end closed, a child that
  // dies early gives 0 here instead of a hang.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(ok, 'y');

  NodeLock mine = MakeLock();
  EXPECT_FALSE(mine.Acquire(0, nullptr));
  EXPECT_EQ(Slurp(path_), std::to_string(child) + "\n");
  ::kill(child, SIGKILL);
  // Waiting for the child's end matters: kill() only sends the signal, and the single attempt
  // below needs the child's descriptor closed.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(mine.Acquire(0, nullptr));
}

TEST_F(NodeLockTest, UnopenableLockFileIsAnError) {
  // O_CREAT makes a missing file but not missing folders, so open() fails with ENOENT.
  NodeLock lock(dir_ + "/no/such/folder/twy.lck");
  try {
    lock.Acquire(0, nullptr);
    ADD_FAILURE() << "locked";
  } catch (const NodeLockError& e) {
    EXPECT_EQ(std::string(e.what()),
              dir_ + "/no/such/folder/twy.lck: cannot open the lock file (No such file or directory)");
  }
}

}  // namespace
}  // namespace door
