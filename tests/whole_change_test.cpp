// Crash and fault tests of whole calls, in the spirit of SQLite's: every
// call a trading call makes to the file system, reads and looks as well as
// writes, is in turn the point where the program dies (as SIGKILL would stop
// it, before the call) or where the call fails (a write cut short by a full
// disk, an I/O error). A call that fails ends with the failure lines and
// status 1, or carries on when the failed call was only a hint. After each,
// the next run's recovery must leave the three data files exactly as they
// were before some change of the call or after it, never a mix, with nothing
// left beside them, and a following call must reach the main menu.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_files.h"
#include "data/file_change.h"
#include "data/file_system.h"
#include "flow/start_up.h"
#include "tests/support/commit_point.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TempDir;
using testing_support::TestGame;

struct Killed {};

const std::set<std::string> kWorldFiles = {"stock.dat", "trduser.dat", "dayfile.dat", "news.dat",
                                           "twy.lck", "twy.commit"};  // emptied after a change

enum class Fault { kNone, kKill, kFail };

// Counts every call; the one numbered `at` is killed or failed. Syncs are
// counted but not made: a kill in a test loses nothing a sync would keep.
class FaultyFileSystem final : public data::FileSystem {
 public:
  FaultyFileSystem(Fault fault, int at) : fault_(fault), at_(at) {}
  int calls() const { return calls_; }
  // Whether the call numbered `at` was made.
  bool reached() const { return calls_ >= at_; }
  std::vector<std::string> states;  // the files after each change, in order
  std::vector<std::string> made;    // the name of every call, in order

  ssize_t Read(int fd, char* buffer, std::size_t size) override {
    if (Hit("read")) return Failed(EIO);
    return FileSystem::Read(fd, buffer, size);
  }
  int Stat(const std::string& path, struct stat* status) override {
    if (Hit("stat")) return Failed(EIO);
    return FileSystem::Stat(path, status);
  }
  int Lstat(const std::string& path, struct stat* status) override {
    if (Hit("lstat")) return Failed(EIO);
    return FileSystem::Lstat(path, status);
  }
  int Fstat(int fd, struct stat* status) override {
    if (Hit("fstat")) return Failed(EIO);
    return FileSystem::Fstat(fd, status);
  }
  int Statx(const std::string& path, struct statx* status) override {
    if (Hit("statx")) return Failed(EIO);
    return FileSystem::Statx(path, status);
  }
  int Statfs(const std::string& path, struct statfs* status) override {
    if (Hit("statfs")) return Failed(EIO);
    return FileSystem::Statfs(path, status);
  }
  int Realpath(const std::string& path, std::string& resolved) override {
    if (Hit("realpath")) return Failed(EIO);
    return FileSystem::Realpath(path, resolved);
  }
  int ListFolder(const std::string& path, std::vector<std::string>& names) override {
    if (Hit("list")) return Failed(EIO);
    return FileSystem::ListFolder(path, names);
  }
  int Fchmod(int fd, mode_t mode) override {
    if (Hit("fchmod")) return Failed(EPERM);
    return FileSystem::Fchmod(fd, mode);
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    if (Hit("fchown")) return Failed(EPERM);
    return FileSystem::Fchown(fd, owner, group);
  }
  int Flock(int fd, int operation) override {
    if (operation == LOCK_UN) return FileSystem::Flock(fd, operation);
    if (Hit("flock")) return Failed(EIO);
    return FileSystem::Flock(fd, operation);
  }
  int Fcntl(int fd, int command, struct flock* range) override {
    if (range && range->l_type == F_UNLCK) return FileSystem::Fcntl(fd, command, range);
    if (Hit("fcntl")) return Failed(EIO);
    return FileSystem::Fcntl(fd, command, range);
  }

  int Open(const std::string& path, int flags, mode_t mode) override {
    if (Hit("open")) return Failed(EIO);
    const int fd = FileSystem::Open(path, flags, mode);
    if (path == data::kCommitRecord) record_ = fd;
    if (path.ends_with("lck")) lock_ = fd;
    return fd;
  }
  ssize_t Write(int fd, const char* bytes, std::size_t size) override {
    if (fail_next_write_) return Failed(ENOSPC);
    if (Hit("write")) {
      // Cut short: half goes out, the next write finds the disk full.
      fail_next_write_ = true;
      return FileSystem::Write(fd, bytes, size / 2);
    }
    return FileSystem::Write(fd, bytes, size);
  }
  ssize_t PWrite(int fd, const char* bytes, std::size_t size, off_t offset) override {
    if (fail_next_write_) return Failed(ENOSPC);
    if (Hit("pwrite")) {
      fail_next_write_ = true;
      return FileSystem::PWrite(fd, bytes, size / 2, offset);
    }
    const ssize_t n = FileSystem::PWrite(fd, bytes, size, offset);
    // The log's status says its files hold the change: a change is done.
    if (n > 0 && fd == record_ && std::string_view(bytes, size).starts_with("applied "))
      Done();
    return n;
  }
  int Sync(int) override { return Hit("sync") ? Failed(EIO) : 0; }
  int DataSync(int) override { return Hit("datasync") ? Failed(EIO) : 0; }
  int Truncate(int fd, off_t size) override {
    if (Hit("truncate")) return Failed(EIO);
    const int rc = FileSystem::Truncate(fd, size);
    // The record emptied: a change is done (or the call's changes settled).
    if (rc == 0 && fd == record_ && size == 0) Done();
    return rc;
  }
  int Close(int fd) override {
    // Letting go of the lock is never faulted: the system lets go of it for
    // a program that dies, and a release runs where nothing can be thrown.
    if (fd == lock_) return FileSystem::Close(fd);
    const bool hit = Hit("close");
    const int rc = FileSystem::Close(fd);
    return hit ? Failed(EIO) : rc;
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (Hit("rename")) return Failed(EIO);
    return FileSystem::Rename(from, to);
  }
  void Done() {
    if (fault_ != Fault::kNone) return;
    std::string now = Files();
    if (states.empty() || states.back() != now) states.push_back(std::move(now));
  }
  int Unlink(const std::string& path) override {
    if (Hit("unlink")) return Failed(EIO);
    return FileSystem::Unlink(path);
  }

  // The three data files, byte for byte, as one text.
  static std::string Files() {
    std::string all;
    for (const char* name : {data::kStockFile, data::kPlayerFile, data::kDayFile}) {
      std::error_code missing;
      const auto size = std::filesystem::file_size(name, missing);
      all += std::string(name) + " " + (missing ? "missing" : std::to_string(size)) + "\n";
      if (!missing) all += ReadFile(name);
    }
    return all;
  }

 private:
  static std::string ReadFile(const std::string& name) {
    std::string text;
    if (FILE* f = std::fopen(name.c_str(), "rb")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      std::fclose(f);
    }
    return text;
  }
  bool Hit(const char* kind) {
    made.push_back(kind);
    if (++calls_ != at_) return false;
    if (fault_ == Fault::kKill) throw Killed{};
    return fault_ == Fault::kFail;
  }
  int Failed(int error) {
    errno = error;
    return -1;
  }

  Fault fault_;
  int at_;
  int calls_ = 0;
  int record_ = -1;
  int lock_ = -1;
  bool fail_next_write_ = false;
};

// A new caller's day: the market day and enrolment, a purchase, a sale, a
// failed order that raises a price, the ranking, and the exit.
const std::vector<std::string> kTradingCall = {
    "",  "",  "",                 // title, enrolment, top investors
    "9", "",                      // the trading desk opens on the position
    "1", "1", "10", "",           // buy 10 of stock 1
    "2", "1", "4", "",            // sell 4 of them
    "1", "2", "999999", "",       // more than there are: the price rises
    "4", "3", "", "x"};

struct CallResult {
  int status = -1;
  bool killed = false;
  bool reached_menu = false;
  bool failure_shown = false;  // the failure lines went out
};

CallResult PlayCall(FaultyFileSystem& files, const std::vector<std::string>& answers) {
  TestGame t(answers);
  t.game.tablesInFiles = true;
  t.game.fileSystem = &files;
  CallResult result;
  try {
    result.status = flow::RunCall(t.game);
  } catch (const Killed&) {
    result.killed = true;
  }
  for (const std::string& prompt : t.door.prompts)
    if (prompt == "    Your choice: ") result.reached_menu = true;
  for (const std::string& line : t.door.AllTexts())
    if (line.starts_with("Please notify SysOp: Pgm failure")) result.failure_shown = true;
  return result;
}

class WholeChange : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.CopyFrom(std::filesystem::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
    before_ = FaultyFileSystem::Files();
  }

  // The states an uncut call passes through.
  void UncutRun(std::set<std::string>& states) {
    TempDir fresh;
    fresh.CopyFrom(std::filesystem::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
    FaultyFileSystem files(Fault::kNone, -1);
    EXPECT_EQ(PlayCall(files, kTradingCall).status, 0);
    states.insert(before_);
    states.insert(files.states.begin(), files.states.end());
    // Logon, three orders; recording finds nothing new to write.
    EXPECT_EQ(files.states.size(), 4u);
    // The reads and looks go through the seam too, so the faults reach them.
    for (const char* kind : {"open", "read", "fstat", "stat", "statx", "close"})
      EXPECT_NE(std::count(files.made.begin(), files.made.end(), kind), 0) << kind;
  }

  // What the next run finds: recovery, then the files, then nothing else.
  void ExpectWholeAfterRecovery(const std::set<std::string>& states, const std::string& what) {
    data::FinishChange({data::kStockFile, data::kPlayerFile, data::kDayFile});
    EXPECT_EQ(states.count(FaultyFileSystem::Files()), 1u) << what << ": a mixed set";
    EXPECT_FALSE(data::ChangeWaiting()) << what << ": the record is left";
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(kWorldFiles.count(name)) << what << ": " << name << " left beside the data files";
    }
    FaultyFileSystem no_faults(Fault::kNone, -1);
    EXPECT_TRUE(PlayCall(no_faults, {"", "", "", "x"}).reached_menu) << what;
  }

  void Restore() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      std::filesystem::remove(entry.path());
    dir_.CopyFrom(std::filesystem::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
  }

  TempDir dir_;
  std::string before_;
};

// Each table is run in shards, every kShards-th call from its own first,
// so that the shards run side by side.
constexpr int kShards = 3;
class WholeChangeAtEveryCall : public WholeChange, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Shards, WholeChangeAtEveryCall, ::testing::Range(0, kShards));

TEST_P(WholeChangeAtEveryCall, KilledAtEveryCallLeavesTheOldSetOrANewOne) {
  std::set<std::string> states;
  UncutRun(states);
  int old_sets = 0, new_sets = 0, kills = 0;
  // Until a call makes fewer calls than `at`: how many reads a call makes
  // depends on the clock's tick (a file's status vouches for it or not).
  for (int at = 1 + GetParam();; at += kShards) {
    Restore();
    FaultyFileSystem files(Fault::kKill, at);
    const CallResult result = PlayCall(files, kTradingCall);
    if (!files.reached()) {
      EXPECT_EQ(result.status, 0);
      break;
    }
    ASSERT_TRUE(result.killed) << "call " << at;
    ++kills;
    data::FinishChange({data::kStockFile, data::kPlayerFile, data::kDayFile});
    (FaultyFileSystem::Files() == before_ ? old_sets : new_sets) += 1;
    ExpectWholeAfterRecovery(states, "killed at call " + std::to_string(at));
  }
  EXPECT_GT(old_sets, 0);
  EXPECT_GT(new_sets, 0);
  RecordProperty("kills", kills);
  RecordProperty("old_sets", old_sets);
  RecordProperty("new_sets", new_sets);
}

TEST_P(WholeChangeAtEveryCall, FailureAtEveryCallLeavesTheOldSetOrANewOne) {
  std::set<std::string> states;
  UncutRun(states);
  for (int at = 1 + GetParam();; at += kShards) {  // until a call makes fewer calls than `at`
    Restore();
    FaultyFileSystem files(Fault::kFail, at);
    const CallResult result = PlayCall(files, kTradingCall);
    if (!files.reached()) {
      EXPECT_EQ(result.status, 0);
      break;
    }
    const std::string what =
        "failed at call " + std::to_string(at) + " (" + files.made[at - 1] + ")";
    EXPECT_FALSE(result.killed) << what;
    EXPECT_TRUE(result.status == 0 || result.status == 1) << what;
    // Stopped with the failure lines, or carried on to a whole call.
    EXPECT_EQ(result.failure_shown, result.status == 1) << what;
    ExpectWholeAfterRecovery(states, what);
  }
}

// Nothing of the sysop's is removed or replaced by a call: not the backups
// beside the data files, nor a file elsewhere that a planted record names;
// that record is dropped with a line for the log.
TEST_F(WholeChange, ACallKeepsTheSysopsFilesAndDropsAForeignRecordWithALogLine) {
  std::filesystem::create_directory("notes");
  dir_.Write("notes/notes.txt", "the sysop's");
  const std::string outside = (dir_.path() / "notes/notes.txt").string();
  testing_support::LeaveChangeAtCommitPoint({{data::kStockFile, "planted"}, {outside, "planted"}});
  const std::vector<std::string> backups = {"stock.dat.backup", "trduser.dat.sunday",
                                            "dayfile.dat.before", "stock.dat.bak"};
  for (const std::string& name : backups) dir_.Write(name, "backup: " + name);
  TestGame t({"", "", "", "x"});
  t.game.tablesInFiles = true;
  EXPECT_EQ(flow::RunCall(t.game), 0);
  for (const std::string& name : backups) EXPECT_EQ(dir_.Read(name), "backup: " + name);
  EXPECT_EQ(dir_.Read("notes/notes.txt"), "the sysop's");
  EXPECT_NE(dir_.Read(data::kStockFile), "planted");
  EXPECT_FALSE(data::ChangeWaiting());
  EXPECT_FALSE(dir_.Exists("stock.dat.twy-new"));
  EXPECT_EQ(t.door.logged, std::vector<std::string>{
                               "dropped the unfinished change in twy.commit (it names " + outside +
                               ", which is not one of the game's data files); the data files stay "
                               "as they were"});
}

}  // namespace
