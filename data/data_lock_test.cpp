// Tests of the data lock: two holders in one process, a holder that dies,
// readers sharing it, and lock files that are not plain files.
#include "data/data_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

}  // namespace
}  // namespace data
