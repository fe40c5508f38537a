// Tests of the whole-change write and its recovery: links, commit records
// found whole, cut short or forged, and what killed writes leave behind.
#include "data/file_change.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "data/data_files.h"
#include "data/file_error.h"
#include "tests/support/temp_dir.h"

namespace data {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

const std::vector<std::string> kFiles = {"stock.dat", "trduser.dat", "dayfile.dat"};

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(FileChange, EveryFileOfAChangeIsReplacedAndNothingIsLeftBeside) {
  TempDir dir;
  dir.Write("stock.dat", "old stock");
  dir.Write("trduser.dat", "old players");
  FileChange change;
  change.Replace("stock.dat", "new stock");
  change.Replace("trduser.dat", "new players");
  change.Replace("stock.dat", "newer stock");  // the later content wins
  change.Commit();
  EXPECT_EQ(dir.Read("stock.dat"), "newer stock");
  EXPECT_EQ(dir.Read("trduser.dat"), "new players");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"stock.dat", "trduser.dat"}));
}

TEST(FileChange, LinkStaysALinkAndItsFileGetsTheContentWrittenBesideIt) {
  TempDir dir;
  fs::create_directory("elsewhere");
  dir.Write("elsewhere/stock.dat", "old");
  chmod("elsewhere/stock.dat", 0640);
  fs::create_symlink("elsewhere/stock.dat", "stock.dat");
  FileChange change;
  change.Replace("stock.dat", "new");
  change.Commit();
  EXPECT_TRUE(fs::is_symlink("stock.dat"));
  EXPECT_EQ(dir.Read("elsewhere/stock.dat"), "new");
  EXPECT_EQ(fs::status("elsewhere/stock.dat").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries(dir.path() / "elsewhere"), std::set<std::string>{"stock.dat"});
}

TEST(FileChange, LinkToNothingOrAFolderIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  dir.Write("trduser.dat", "old");
  fs::create_symlink("missing/stock.dat", "stock.dat");
  fs::create_directory("dayfile.dat");
  for (const char* refused : {"stock.dat", "dayfile.dat"}) {
    FileChange change;
    change.Replace("trduser.dat", "new");
    change.Replace(refused, "new");
    try {
      change.Commit();
      ADD_FAILURE() << refused;
    } catch (const FileError& error) {
      EXPECT_EQ(error.problem(), FileProblem::kCannotWrite);
      EXPECT_NE(std::string(error.what()).find(refused), std::string::npos) << error.what();
    }
    EXPECT_EQ(dir.Read("trduser.dat"), "old");
    EXPECT_EQ(Entries(dir.path()),
              (std::set<std::string>{"stock.dat", "trduser.dat", "dayfile.dat"}));
  }
}

// A record as Commit writes it, made by a change stopped right after its
// commit point: the new files are still beside the old.
void LeaveCommittedChange(const std::string& stock, const std::string& players) {
  FileChange change;
  change.Replace("stock.dat", stock);
  change.Replace("trduser.dat", players);
  change.Commit();
}

TEST(FinishChange, DropsARecordCutShortWithItsNewFiles) {
  TempDir dir;
  LeaveCommittedChange("s1", "p1");
  // Keep what a change looks like at its commit point: record and new files.
  dir.Write("stock.dat.twy-new", "s2");
  dir.Write("trduser.dat.twy-new", "p2");
  const std::string record = "tradewyn change 1\nstock.dat.twy-new\nstock.dat\n"
                             "trduser.dat.twy-new\ntrduser.dat\n";
  dir.Write("twy.commit", record);  // no checksum line: cut short
  FinishChange(kFiles);
  EXPECT_EQ(dir.Read("stock.dat"), "s1");
  EXPECT_EQ(dir.Read("trduser.dat"), "p1");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"stock.dat", "trduser.dat"}));
}

// The file system stops right after the record is in place: recovery must
// carry the change out, whichever renames were already done.
class StopAfterRecord final : public FileSystem {
 public:
  explicit StopAfterRecord(int renames_allowed) : renames_allowed_(renames_allowed) {}
  int Rename(const std::string& from, const std::string& to) override {
    if (to == kCommitRecord) return FileSystem::Rename(from, to);
    if (renames_allowed_-- <= 0) throw Stopped{};
    return FileSystem::Rename(from, to);
  }
  struct Stopped {};

 private:
  int renames_allowed_;
};

TEST(FinishChange, FinishesAChangeStoppedAfterItsCommitPoint) {
  for (int done = 0; done <= 1; ++done) {
    TempDir dir;
    LeaveCommittedChange("s1", "p1");
    StopAfterRecord stop(done);
    FileChange change(stop);
    change.Replace("stock.dat", "s2");
    change.Replace("trduser.dat", "p2");
    EXPECT_THROW(change.Commit(), StopAfterRecord::Stopped);
    EXPECT_TRUE(dir.Exists("twy.commit"));
    FinishChange(kFiles);
    EXPECT_EQ(dir.Read("stock.dat"), "s2") << done;
    EXPECT_EQ(dir.Read("trduser.dat"), "p2") << done;
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"stock.dat", "trduser.dat"}));
  }
}

TEST(FinishChange, ARecordNamingAnyOtherMoveIsDropped) {
  TempDir dir;
  dir.Write("stock.dat", "old");
  dir.Write("secret", "elsewhere");
  // Whole in form, but it would move a file that is not a new data file.
  StopAfterRecord stop(0);
  {
    FileChange change(stop);
    change.Replace("stock.dat", "new");
    EXPECT_THROW(change.Commit(), StopAfterRecord::Stopped);
  }
  std::string record = dir.Read("twy.commit");
  const auto at = record.find("stock.dat.twy-new");
  record.replace(at, 17, "secret");
  dir.Write("twy.commit", record);
  FinishChange(kFiles);
  EXPECT_EQ(dir.Read("stock.dat"), "old");
  EXPECT_EQ(dir.Read("secret"), "elsewhere");
}

TEST(FinishChange, RemovesWhatKilledWritesLeftBehind) {
  TempDir dir;
  for (const char* name : {"stock.dat", "trduser.dat", "news.dat"}) dir.Write(name, "kept");
  // New files of changes that never reached their commit point, a record
  // being written, and the temporary files of older versions of the game.
  for (const char* left : {"stock.dat.twy-new", "dayfile.dat.twy-new", "twy.commit.twy-new",
                           "stock.dat.AB12cd", "trduser.dat.x9Y8z7"})
    dir.Write(left, "partial");
  // Not the game's: kept.
  for (const char* other : {"stock.dat.bak", "news.dat.AB12cd", "stock.dat.AB12c"})
    dir.Write(other, "mine");
  FinishChange(kFiles);
  EXPECT_EQ(Entries(dir.path()),
            (std::set<std::string>{"stock.dat", "trduser.dat", "news.dat", "stock.dat.bak",
                                   "news.dat.AB12cd", "stock.dat.AB12c"}));
}

// Two files written alone in two folders at once (the fuzzers do this) each
// keep their commit record in their own folder, so neither sees the other's.
TEST(FileChange, WritesInTwoFoldersAtOnceNeverShareARecord) {
  TempDir dir;
  fs::create_directory("a");
  fs::create_directory("b");
  auto write_many = [](const std::string& folder, bool& failed) {
    for (int i = 0; i < 300 && !failed; ++i) {
      try {
        FileChange change(SystemFileSystem(), folder + "/" + kCommitRecord);
        change.Replace(folder + "/dayfile.dat", DayFileText(DayFile{}));
        change.Commit();
      } catch (const FileError&) {
        failed = true;
      }
    }
  };
  bool a_failed = false, b_failed = false;
  std::thread a([&] { write_many("a", a_failed); });
  std::thread b([&] { write_many("b", b_failed); });
  a.join();
  b.join();
  EXPECT_FALSE(a_failed);
  EXPECT_FALSE(b_failed);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(Entries(dir.path() / "a"), std::set<std::string>{"dayfile.dat"});
}

}  // namespace
}  // namespace data
