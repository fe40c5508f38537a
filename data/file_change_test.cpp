// Tests of the whole-change write and its recovery: links, commit records
// found whole, cut short or forged (this version's and an older one's), and
// what killed writes leave behind.
#include "data/file_change.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "data/data_files.h"
#include "data/file_error.h"
#include "tests/support/commit_point.h"
#include "tests/support/temp_dir.h"

namespace data {
namespace {

namespace fs = std::filesystem;
using testing_support::LeaveChangeAtCommitPoint;
using testing_support::TempDir;

const std::vector<std::string> kFiles = {"stock.dat", "trduser.dat", "dayfile.dat"};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().generic_string());
  return names;
}

TEST(FileChange, EveryFileOfAChangeIsReplacedAndOnlyTheEmptiedRecordIsLeftBeside) {
  TempDir dir;
  dir.Write("stock.dat", "old stock");
  dir.Write("trduser.dat", "old players");
  FileChange change;
  change.RecoveredBy(kFiles);
  change.Replace("stock.dat", "new stock");
  change.Replace("trduser.dat", "new players");
  change.Replace("stock.dat", "newer stock");  // the later content wins
  change.Commit();
  EXPECT_EQ(dir.Read("stock.dat"), "newer stock");
  EXPECT_EQ(dir.Read("trduser.dat"), "new players");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"stock.dat", "trduser.dat", "twy.commit"}));
  EXPECT_EQ(dir.Read("twy.commit"), "");
  EXPECT_FALSE(ChangeWaiting());
}

TEST(FileChange, LinkStaysALinkAndItsFileGetsTheContentInPlace) {
  TempDir dir;
  fs::create_directory("elsewhere");
  dir.Write("elsewhere/stock.dat", "old");
  chmod("elsewhere/stock.dat", 0640);
  fs::create_symlink("elsewhere/stock.dat", "stock.dat");
  FileChange change;
  change.RecoveredBy(kFiles);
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
    change.RecoveredBy(kFiles);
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
    EXPECT_FALSE(ChangeWaiting());
  }
}

void LeaveCommittedChange(const std::string& stock, const std::string& players) {
  FileChange change;
  change.RecoveredBy(kFiles);
  change.Replace("stock.dat", stock);
  change.Replace("trduser.dat", players);
  change.Commit();
}

std::uint64_t Fnv(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// What an older version left at its commit point: each new file beside the
// one it replaces and a record naming them, to be renamed into place.
void LeaveOlderVersionsChange(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string body = "tradewyn change 2\n";
  for (const auto& [path, content] : files) {
    WriteAll(path + ".twy-new", content);
    body += path + "\n" + std::to_string(content.size()) + " " + std::to_string(Fnv(content)) + "\n";
  }
  WriteAll("twy.commit", body + "end " + std::to_string(Fnv(body)) + "\n");
}

TEST(FinishChange, DropsAnOlderVersionsRecordCutShortWithItsNewFiles) {
  TempDir dir;
  LeaveCommittedChange("s1", "p1");
  // What an older version's change looks like at its commit point.
  dir.Write("stock.dat.twy-new", "s2");
  dir.Write("trduser.dat.twy-new", "p2");
  const std::string record = "tradewyn change 2\nstock.dat\n2 1\ntrduser.dat\n2 1\n";
  dir.Write("twy.commit", record);  // no checksum line: cut short
  EXPECT_TRUE(FinishChange(kFiles));
  EXPECT_EQ(dir.Read("stock.dat"), "s1");
  EXPECT_EQ(dir.Read("trduser.dat"), "p1");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"stock.dat", "trduser.dat", "twy.commit"}));
  EXPECT_FALSE(ChangeWaiting());
}

// The file system stops after the record's sync, once `files_done` files
// are rewritten, with the next one untouched or half written.
class StopAfterRecord final : public FileSystem {
 public:
  StopAfterRecord(int files_done, bool half) : files_done_(files_done), half_(half) {}
  int Open(const std::string& path, int flags, mode_t mode) override {
    const int fd = FileSystem::Open(path, flags, mode);
    if (path == kCommitRecord) record_ = fd;
    return fd;
  }
  ssize_t Write(int fd, const char* bytes, std::size_t size) override {
    if (committed_ && files_done_ == 0) {
      if (half_) FileSystem::Write(fd, bytes, size / 2);
      throw Stopped{};
    }
    return FileSystem::Write(fd, bytes, size);
  }
  int DataSync(int fd) override {
    if (fd == record_) committed_ = true;
    else if (committed_) --files_done_;
    return FileSystem::DataSync(fd);
  }
  struct Stopped {};

 private:
  int files_done_;
  bool half_;
  int record_ = -1;
  bool committed_ = false;
};

TEST(FinishChange, FinishesAChangeStoppedAfterItsCommitPoint) {
  for (int done = 0; done <= 1; ++done) {
    for (const bool half : {false, true}) {
      SCOPED_TRACE(std::to_string(done) + (half ? " done, the next half written" : " done"));
      TempDir dir;
      LeaveCommittedChange("stock one", "players one");
      StopAfterRecord stop(done, half);
      FileChange change(stop);
      change.RecoveredBy(kFiles);
      change.Replace("stock.dat", "stock two, longer");
      change.Replace("trduser.dat", "p2");
      EXPECT_THROW(change.Commit(), StopAfterRecord::Stopped);
      EXPECT_TRUE(ChangeWaiting());
      EXPECT_FALSE(FinishChange(kFiles));
      EXPECT_EQ(dir.Read("stock.dat"), "stock two, longer");
      EXPECT_EQ(dir.Read("trduser.dat"), "p2");
      EXPECT_EQ(Entries(dir.path()),
                (std::set<std::string>{"stock.dat", "trduser.dat", "twy.commit"}));
      EXPECT_FALSE(ChangeWaiting());
    }
  }
}

// A record that is there but cannot be read (a failing disk, a permission)
// may hold a change that stands: it is kept whole and the settling stops
// with a line naming it, and once it reads again the change is finished.
class RecordUnreadable final : public FileSystem {
 public:
  RecordUnreadable(const char* call, int error) : call_(call), error_(error) {}
  int Lstat(const std::string& path, struct stat* status) override {
    if (call_ == std::string("lstat") && path == kCommitRecord) return Fail();
    return FileSystem::Lstat(path, status);
  }
  int Open(const std::string& path, int flags, mode_t mode) override {
    const int fd = FileSystem::Open(path, flags, mode);
    if (path == kCommitRecord && (flags & O_ACCMODE) == O_RDONLY) record_ = fd;
    return fd;
  }
  ssize_t Read(int fd, char* buffer, std::size_t size) override {
    if (call_ == std::string("read") && fd == record_) return Fail();
    return FileSystem::Read(fd, buffer, size);
  }

 private:
  int Fail() {
    errno = error_;
    return -1;
  }
  const char* call_;
  int error_;
  int record_ = -1;
};

TEST(FinishChange, ARecordThatCannotBeReadIsKeptAndTheSettlingStops) {
  const struct {
    const char* call;
    int error;
    const char* said;
  } cases[] = {{"lstat", EIO, "twy.commit: cannot be read: Input/output error; the change it "
                              "holds is kept for the next run"},
               {"read", EIO, "twy.commit: cannot be read: Input/output error"},
               {"read", EACCES, "twy.commit: cannot be read: Permission denied"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::strerror(c.error));
    TempDir dir;
    LeaveCommittedChange("stock one", "players one");
    StopAfterRecord stop(0, false);
    FileChange change(stop);
    change.RecoveredBy(kFiles);
    change.Replace("stock.dat", "stock two");
    change.Replace("trduser.dat", "players two");
    EXPECT_THROW(change.Commit(), StopAfterRecord::Stopped);
    const std::string record = dir.Read(kCommitRecord);
    RecordUnreadable unreadable(c.call, c.error);
    try {
      FinishChange(kFiles, unreadable);
      ADD_FAILURE() << "settled without reading the record";
    } catch (const FileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
    }
    EXPECT_EQ(dir.Read(kCommitRecord), record);
    EXPECT_EQ(dir.Read("stock.dat"), "stock one");
    EXPECT_FALSE(FinishChange(kFiles));
    EXPECT_EQ(dir.Read("stock.dat"), "stock two");
    EXPECT_EQ(dir.Read("trduser.dat"), "players two");
  }
}

// A league day makes its packets after the commit point, so a record cut
// short there names files no list of the folder's knows yet.
TEST(FinishChange, AFileMadeByNameIsMadeOnlyWhenTheRuleAcceptsItsName) {
  const NameRule sent = [](const std::string& target) { return target.starts_with("sent/"); };
  struct Case {
    const char* what;
    NameRule rule;
    bool carried_out;
  } cases[] = {{"no rule", nullptr, false},
               {"a rule for other names", [](const std::string&) { return false; }, false},
               {"a rule for its name", sent, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory("sent");
    dir.Write("stock.dat", "s1");
    LeaveChangeAtCommitPoint({{"sent/m0100001.twy", "packet"}, {"stock.dat", "s2"}});
    EXPECT_FALSE(fs::exists("sent/m0100001.twy"));  // nothing made before the commit point
    const auto line = FinishChange(kFiles, c.rule);
    EXPECT_EQ(line.has_value(), !c.carried_out);
    EXPECT_EQ(dir.Read("stock.dat"), c.carried_out ? "s2" : "s1");
    EXPECT_EQ(fs::exists("sent/m0100001.twy"), c.carried_out);
    if (c.carried_out) {
      EXPECT_EQ(dir.Read("sent/m0100001.twy"), "packet");
    }
    EXPECT_FALSE(ChangeWaiting());
  }
}

using Files = std::map<std::string, std::string>;

// Every plain file and link under `folder`, by its path from there: content,
// or "-> " and where a link points.
Files Tree(const fs::path& folder) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).generic_string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return files;
}

// The files under `root` but outside its game folder.
Files Outside(const fs::path& root) {
  Files files = Tree(root);
  std::erase_if(files, [](const auto& file) { return file.first.rfind("game/", 0) == 0; });
  return files;
}

// The commit records recovery meets, in a game folder ("game") holding
// stock.dat "s1" and trduser.dat "p1", beside a folder of the sysop's
// ("notes.txt", "record"). A record is carried out, or dropped whole with
// the line for the log; nothing outside the game folder ever changes.
TEST(FinishChange, RecordsDamagedForeignOrNotMatchingTheirFilesAreDroppedWhole) {
  const std::string dropped = "dropped the unfinished change in twy.commit (";
  const std::string stays = "); the data files stay as they were";
  struct Case {
    const char* what;
    std::function<void()> make;  // run in the game folder
    std::set<std::string> before;
    Files after;
    std::string why;  // the end of the reason; empty: carried out
  } cases[] = {
      {"whole, no file rewritten yet",
       [] { LeaveChangeAtCommitPoint({{"stock.dat", "s2"}, {"trduser.dat", "p2"}}); },
       {"stock.dat", "trduser.dat", "twy.commit"},
       {{"stock.dat", "s2"}, {"trduser.dat", "p2"}, {"twy.commit", ""}},
       ""},
      {"whole, one file rewritten already and one half",
       [] {
         LeaveChangeAtCommitPoint({{"stock.dat", "s2"}, {"trduser.dat", "players two"}});
         WriteAll("stock.dat", "s2");
         WriteAll("trduser.dat", "playe");
       },
       {"stock.dat", "trduser.dat", "twy.commit"},
       {{"stock.dat", "s2"}, {"trduser.dat", "players two"}, {"twy.commit", ""}},
       ""},
      {"whole, naming a file that is not there yet",
       [] { LeaveChangeAtCommitPoint({{"stock.dat", "s2"}, {"dayfile.dat", "d2"}}); },
       {"stock.dat", "trduser.dat", "twy.commit"},
       {{"stock.dat", "s2"}, {"trduser.dat", "p1"}, {"dayfile.dat", "d2"}, {"twy.commit", ""}},
       ""},
      {"damaged",
       [] {
         LeaveChangeAtCommitPoint({{"stock.dat", "s2"}, {"trduser.dat", "p2"}});
         std::string record = ReadAll("twy.commit");
         record[record.find("trduser")] = 'T';
         WriteAll("twy.commit", record);
       },
       {"stock.dat", "trduser.dat", "twy.commit"},
       {{"stock.dat", "s1"}, {"trduser.dat", "p1"}, {"twy.commit", ""}},
       "it is damaged or cut short"},
      {"damaged inside a file's content",
       [] {
         LeaveChangeAtCommitPoint({{"stock.dat", "s2"}, {"trduser.dat", "p2"}});
         std::string record = ReadAll("twy.commit");
         record[record.find("\np2\n") + 1] = 'q';
         WriteAll("twy.commit", record);
       },
       {"stock.dat", "trduser.dat", "twy.commit"},
       {{"stock.dat", "s1"}, {"trduser.dat", "p1"}, {"twy.commit", ""}},
       "it is damaged or cut short"},
      {"truncated",
       [] {
         LeaveChangeAtCommitPoint({{"stock.dat", "s2"}, {"trduser.dat", "p2"}});
         fs::resize_file("twy.commit", fs::file_size("twy.commit") - 1);
       },
       {"stock.dat", "trduser.dat", "twy.commit"},
       {{"stock.dat", "s1"}, {"trduser.dat", "p1"}, {"twy.commit", ""}},
       "it is damaged or cut short"},
      {"hostile: names a file outside the game",
       [] { LeaveChangeAtCommitPoint({{"stock.dat", "s2"}, {"../notes.txt", "planted"}}); },
       {"stock.dat", "trduser.dat", "twy.commit"},
       {{"stock.dat", "s1"}, {"trduser.dat", "p1"}, {"twy.commit", ""}},
       "it names ../notes.txt, which is not one of the game's data files"},
      {"hostile: a long name, quoted short",
       [] { LeaveChangeAtCommitPoint({{"../" + std::string(76, 'x') + "\xC3\xA9-tail", "x"}}); },
       {"stock.dat", "trduser.dat", "twy.commit"},
       {{"stock.dat", "s1"}, {"trduser.dat", "p1"}, {"twy.commit", ""}},
       "it names ../" + std::string(76, 'x') + "..., which is not one of the game's data files"},
      {"a link to a whole record",
       [] {
         LeaveChangeAtCommitPoint({{"stock.dat", "s2"}});
         fs::rename("twy.commit", "../record");
         fs::create_symlink("../record", "twy.commit");
       },
       {"stock.dat", "trduser.dat", "twy.commit"},
       {{"stock.dat", "s1"}, {"trduser.dat", "p1"}},
       "it is a symbolic link, not a plain file"},
      {"an older version's, every new file there",
       [] { LeaveOlderVersionsChange({{"stock.dat", "s2"}, {"trduser.dat", "p2"}}); },
       {"stock.dat", "trduser.dat", "stock.dat.twy-new", "trduser.dat.twy-new", "twy.commit"},
       {{"stock.dat", "s2"}, {"trduser.dat", "p2"}, {"twy.commit", ""}},
       ""},
      {"an older version's, one file moved already",
       [] {
         LeaveOlderVersionsChange({{"stock.dat", "s2"}, {"trduser.dat", "p2"}});
         fs::rename("stock.dat.twy-new", "stock.dat");
       },
       {"stock.dat", "trduser.dat", "trduser.dat.twy-new", "twy.commit"},
       {{"stock.dat", "s2"}, {"trduser.dat", "p2"}, {"twy.commit", ""}},
       ""},
      {"an older version's, naming two files, one present",
       [] {
         LeaveOlderVersionsChange({{"stock.dat", "s2"}, {"trduser.dat", "p2"}});
         fs::remove("trduser.dat.twy-new");
       },
       {"stock.dat", "trduser.dat", "stock.dat.twy-new", "twy.commit"},
       {{"stock.dat", "s1"}, {"trduser.dat", "p1"}, {"twy.commit", ""}},
       "it names trduser.dat.twy-new, which is missing, and trduser.dat does not hold the "
       "content it names"},
      {"an older version's, beside a later change's new file",
       [] {
         LeaveOlderVersionsChange({{"stock.dat", "s2"}, {"trduser.dat", "p2"}});
         WriteAll("trduser.dat.twy-new", "p3");
       },
       {"stock.dat", "trduser.dat", "stock.dat.twy-new", "trduser.dat.twy-new", "twy.commit"},
       {{"stock.dat", "s1"}, {"trduser.dat", "p1"}, {"twy.commit", ""}},
       "trduser.dat.twy-new is not the new file it names"},
      {"an older version's, naming a file outside the game",
       [] { LeaveOlderVersionsChange({{"stock.dat", "s2"}, {"../notes.txt", "planted"}}); },
       {"stock.dat", "trduser.dat", "stock.dat.twy-new", "twy.commit"},
       {{"stock.dat", "s1"}, {"trduser.dat", "p1"}, {"twy.commit", ""}},
       "it names ../notes.txt, which is not one of the game's data files"},
      {"the oldest version's record",
       [] {
         WriteAll("stock.dat.twy-new", "s2");
         WriteAll("twy.commit", "tradewyn change 1\nstock.dat.twy-new\nstock.dat\nend 1\n");
       },
       {"stock.dat", "trduser.dat", "stock.dat.twy-new", "twy.commit"},
       {{"stock.dat", "s1"}, {"trduser.dat", "p1"}, {"twy.commit", ""}},
       "it was written by an older version of the game and cannot be checked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory("game");
    dir.Write("notes.txt", "the sysop's");
    dir.Write("game/stock.dat", "s1");
    dir.Write("game/trduser.dat", "p1");
    fs::current_path("game");
    c.make();
    EXPECT_EQ(Entries("."), c.before);
    const Files outside = Outside(dir.path());
    const auto line = FinishChange(kFiles);
    EXPECT_EQ(Tree("."), c.after);
    EXPECT_EQ(Outside(dir.path()), outside);
    if (c.why.empty()) {
      EXPECT_FALSE(line) << *line;
    } else {
      EXPECT_EQ(line.value_or(""), dropped + c.why + stays);
    }
  }
}

// A record names the file a data file's link points to as it was; pointed
// elsewhere since, the link gives the record's file no claim.
TEST(FinishChange, ALinkedFilesRecordHoldsOnlyWhileTheLinkPointsThere) {
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "link moved" : "link kept");
    TempDir dir;
    fs::create_directory("a");
    fs::create_directory("b");
    dir.Write("a/stock.dat", "s1");
    dir.Write("b/stock.dat", "other");
    fs::create_symlink("a/stock.dat", "stock.dat");
    LeaveChangeAtCommitPoint({{"stock.dat", "s2"}});
    if (moved) {
      fs::remove("stock.dat");
      fs::create_symlink("b/stock.dat", "stock.dat");
    }
    const auto line = FinishChange(kFiles);
    EXPECT_EQ(dir.Read("a/stock.dat"), moved ? "s1" : "s2");
    EXPECT_EQ(dir.Read("b/stock.dat"), "other");
    EXPECT_EQ(line.has_value(), moved);
    if (line) {
      EXPECT_NE(line->find("a/stock.dat, which is not one of the game's data files"),
                std::string::npos)
          << *line;
    }
    EXPECT_FALSE(ChangeWaiting());
  }
}

TEST(FinishChange, RemovesOnlyWhatTheGameWroteItself) {
  TempDir dir;
  fs::create_directory("elsewhere");
  for (const char* name : {"stock.dat", "trduser.dat", "news.dat", "elsewhere/dayfile.dat"})
    dir.Write(name, "kept");
  fs::create_symlink("elsewhere/dayfile.dat", "dayfile.dat");
  // New files of changes that never reached their commit point and a record
  // being written: the game's own.
  for (const char* left : {"stock.dat.twy-new", "trduser.dat.twy-new", "news.dat.twy-new",
                           "elsewhere/dayfile.dat.twy-new", "twy.commit.twy-new"})
    dir.Write(left, "partial");
  // The sysop's backups and anything else: kept, whatever the name.
  const std::set<std::string> others = {
      "stock.dat.backup", "trduser.dat.sunday", "dayfile.dat.before", "stock.dat.bak",
      "stock.dat.AB12cd", "trduser.dat.x9Y8z7", "news.dat.AB12cd",    "stock.dat.twy-newer",
      "twy-new",          ".twy-new",           "twy.commit.bak"};
  for (const std::string& other : others) dir.Write(other, "mine");
  dir.Write("elsewhere/dayfile.dat.backup", "mine");
  EXPECT_FALSE(FinishChange({"stock.dat", "trduser.dat", "dayfile.dat", "news.dat"}));
  std::set<std::string> kept = others;
  kept.insert({"stock.dat", "trduser.dat", "news.dat", "dayfile.dat", "elsewhere"});
  EXPECT_EQ(Entries(dir.path()), kept);
  EXPECT_EQ(Entries(dir.path() / "elsewhere"),
            (std::set<std::string>{"dayfile.dat", "dayfile.dat.backup"}));
}

// What a change asks of the file system, in order, by the file or folder
// each call is for (a file's writes are one line).
class CallLog final : public FileSystem {
 public:
  std::vector<std::string> calls;

  int Open(const std::string& path, int flags, mode_t mode) override {
    const int fd = FileSystem::Open(path, flags, mode);
    if (fd >= 0) paths_[fd] = path;
    return fd;
  }
  ssize_t Write(int fd, const char* bytes, std::size_t size) override {
    if (calls.empty() || calls.back() != "write " + paths_[fd]) calls.push_back("write " + paths_[fd]);
    return FileSystem::Write(fd, bytes, size);
  }
  int Sync(int fd) override {
    calls.push_back("sync " + paths_[fd]);
    return FileSystem::Sync(fd);
  }
  int DataSync(int fd) override {
    calls.push_back("datasync " + paths_[fd]);
    return FileSystem::DataSync(fd);
  }
  int Truncate(int fd, off_t size) override {
    calls.push_back("truncate " + paths_[fd] + " " + std::to_string(size));
    return FileSystem::Truncate(fd, size);
  }
  int Rename(const std::string& from, const std::string& to) override {
    calls.push_back("rename " + from + " " + to);
    return FileSystem::Rename(from, to);
  }
  int Unlink(const std::string& path) override {
    calls.push_back("unlink " + path);
    return FileSystem::Unlink(path);
  }

 private:
  std::map<int, std::string> paths_;
};

// The record is durable before any file is touched, each file is durable
// before the record is emptied, and nothing is made, renamed or removed:
// one sync for the record, one a file and one for the emptied record (and
// once, the folder that gets the record). Only a file that gets shorter is
// cut.
TEST(FileChange, RecordIsDurableBeforeAnyFileIsRewrittenAndEmptiedAfterAll) {
  TempDir dir;
  fs::create_directory("elsewhere");
  dir.Write("elsewhere/stock.dat", "old");
  dir.Write("trduser.dat", "old players");
  fs::create_symlink("elsewhere/stock.dat", "stock.dat");
  const std::string target = fs::canonical("elsewhere/stock.dat").string();
  const struct {
    const char* what;
    std::string stocks;
    bool first;
  } changes[] = {{"the folder's first change, as long", "new", true},
                 {"a later change, longer", "newer", false},
                 {"a later change, one byte shorter", "newe", false}};
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    CallLog log;
    FileChange change(log);
    change.RecoveredBy(kFiles);
    change.Replace("stock.dat", c.stocks);
    change.Replace("trduser.dat", "new players");
    change.Commit();
    std::vector<std::string> expected = {"write twy.commit", "datasync twy.commit"};
    if (c.first) expected.push_back("sync .");  // the record's name, made once
    expected.push_back("write " + target);
    if (c.stocks == "newe") expected.push_back("truncate " + target + " 4");
    expected.push_back("datasync " + target);
    expected.insert(expected.end(), {"write trduser.dat", "datasync trduser.dat"});
    expected.push_back("truncate twy.commit 0");
    expected.push_back("datasync twy.commit");  // an emptied log never comes back
    EXPECT_EQ(log.calls, expected);
    EXPECT_TRUE(fs::is_symlink("stock.dat"));
    EXPECT_EQ(dir.Read("elsewhere/stock.dat"), c.stocks);
  }
}

// One boot of the machine, named as the system names it.
class InBoot final : public FileSystem {
 public:
  explicit InBoot(std::string boot) : boot_(std::move(boot)) {}
  std::string BootId() override { return boot_; }

 private:
  std::string boot_;
};

// A log that says "applied" in this very boot is trusted only over files
// that hold its last record. A disk put back under a running machine (a
// snapshot, a resumed virtual machine) keeps the boot and may have lost a
// file's write: the record is carried out then. A file that holds it is
// not written again.
TEST(FinishChange, AnAppliedLogIsTrustedOnlyOverTheFilesItNames) {
  TempDir dir;
  dir.Write("stock.dat", "stock, old");
  dir.Write("trduser.dat", "players, old");
  InBoot boot("boot-one");
  FileChange change(boot);
  change.RecoveredBy(kFiles);
  change.SetDurability(Durability::kRecorded);
  change.Replace("stock.dat", "stock, new");
  change.Replace("trduser.dat", "players, new");
  change.Commit();
  EXPECT_FALSE(ChangeWaiting(kCommitRecord, boot)) << "the files hold the log";

  dir.Write("stock.dat", "stock, old");  // its write lost, the boot the same
  EXPECT_TRUE(ChangeWaiting(kCommitRecord, boot));
  EXPECT_EQ(FinishChange(kFiles, boot), std::nullopt);
  EXPECT_EQ(dir.Read("stock.dat"), "stock, new");
  EXPECT_EQ(dir.Read("trduser.dat"), "players, new");
  EXPECT_EQ(fs::file_size(kCommitRecord), 0u) << "carried out and emptied";
}

// A file the folder's recovery does not carry out (the sysop's mail.dat)
// gets its new file synced before the commit point and renamed after the
// data files are rewritten; a change of such files alone writes no record.
TEST(FileChange, AFileRecoveryDoesNotCarryOutIsRenamedIntoPlaceAfterTheCommitPoint) {
  TempDir dir;
  dir.Write("stock.dat", "old");
  dir.Write("mail.dat", "old mail");
  CallLog log;
  FileChange change(log);
  change.RecoveredBy(kFiles);
  change.Replace("mail.dat", "new mail");
  change.Replace("stock.dat", "new");
  change.Commit();
// one sync for the record, one a file and one for the emptied record (and
// once, the folder that gets the record). Only a file that gets shorter is
// cut.
  EXPECT_EQ(dir.Read("mail.dat"), "new mail");
  log.calls.clear();
  FileChange alone(log);
  alone.RecoveredBy(kFiles);
  alone.Replace("mail.dat", "newer mail");
  alone.Commit();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"write mail.dat.twy-new",
                                                  "datasync mail.dat.twy-new",
                                                  "rename mail.dat.twy-new mail.dat", "sync ."}));
  EXPECT_EQ(dir.Read("mail.dat"), "newer mail");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"stock.dat", "mail.dat", "twy.commit"}));
}

// A rename that fails after the commit point: the data file has its new
// content and the record is settled; the other file is as it was, said so.
TEST(FileChange, ARenameThatFailsLeavesThatFileOldAndNothingBesideIt) {
  struct RefuseRename final : FileSystem {
    int Rename(const std::string&, const std::string&) override {
      errno = EACCES;
      return -1;
    }
  } refuse;
  TempDir dir;
  dir.Write("stock.dat", "old");
  dir.Write("mail.dat", "old mail");
  FileChange change(refuse);
  change.RecoveredBy(kFiles);
  change.Replace("stock.dat", "new");
  change.Replace("mail.dat", "new mail");
  try {
    change.Commit();
    ADD_FAILURE() << "no failure";
  } catch (const FileError& error) {
    EXPECT_EQ(error.problem(), FileProblem::kCannotWrite);
    EXPECT_NE(std::string(error.what()).find("could not write mail.dat: Permission denied"),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(dir.Read("stock.dat"), "new");
  EXPECT_EQ(dir.Read("mail.dat"), "old mail");
  EXPECT_FALSE(ChangeWaiting());
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"stock.dat", "mail.dat", "twy.commit"}));
}

// The file system stops (the program is killed) at call `stop_at` of a
// change; `recorded` tells whether the record was written first (a kill
// keeps what was written, synced or not), `committed` whether it was synced.
class StopAtCall final : public FileSystem {
 public:
  explicit StopAtCall(int stop_at) : stop_at_(stop_at) {}
  struct Stopped {};
  int calls() const { return calls_; }
  bool committed() const { return committed_; }
  bool recorded() const { return recorded_; }

  int Open(const std::string& path, int flags, mode_t mode) override {
    Step();
    const int fd = FileSystem::Open(path, flags, mode);
    if (path == kCommitRecord) record_ = fd;
    return fd;
  }
  ssize_t Write(int fd, const char* bytes, std::size_t size) override {
    Step();
    const ssize_t n = FileSystem::Write(fd, bytes, size);
    if (fd == record_) recorded_ = true;
    return n;
  }
  int Sync(int fd) override {
    Step();
    return FileSystem::Sync(fd);
  }
  int DataSync(int fd) override {
    Step();
    const int rc = FileSystem::DataSync(fd);
    if (fd == record_) committed_ = true;
    return rc;
  }
  int Truncate(int fd, off_t size) override {
    Step();
    return FileSystem::Truncate(fd, size);
  }
  int Close(int fd) override {
    Step();
    return FileSystem::Close(fd);
  }
  int Rename(const std::string& from, const std::string& to) override {
    Step();
    return FileSystem::Rename(from, to);
  }
  int Unlink(const std::string& path) override {
    Step();
    return FileSystem::Unlink(path);
  }

 private:
  void Step() {
    if (++calls_ == stop_at_) throw Stopped{};
  }
  int stop_at_;
  int calls_ = 0;
  int record_ = -1;
  bool recorded_ = false;
  bool committed_ = false;
};

// Killed at every call: the data file is finished by the next recovery once
// the record is synced, and the file recovery does not carry out is whole,
// old or new, at the kill and after the recovery, which leaves it alone.
TEST(FileChange, KilledAnywhereAFileRecoveryDoesNotCarryOutIsWholeOldOrNew) {
  const std::string old_mail = "mail, as it was before", new_mail = "mail, new";
  const auto change_of = [&](FileSystem& fs) {
    FileChange change(fs);
    change.RecoveredBy(kFiles);
    change.Replace("stock.dat", "stock, new and longer");
    change.Replace("mail.dat", new_mail);
    change.Commit();
  };
  int calls = 0;
  {
    TempDir dir;
    dir.Write("stock.dat", "stock, old");
    dir.Write("mail.dat", old_mail);
    StopAtCall uncut(-1);
    change_of(uncut);
    calls = uncut.calls();
  }
  int after_commit = 0;
  for (int stop_at = 1; stop_at <= calls; ++stop_at) {
    SCOPED_TRACE("killed at call " + std::to_string(stop_at) + " of " + std::to_string(calls));
    TempDir dir;
    dir.Write("stock.dat", "stock, old");
    dir.Write("mail.dat", old_mail);
    chmod("mail.dat", 0640);
    fs::create_symlink("mail.dat", "mail-link");
    StopAtCall stop(stop_at);
    EXPECT_THROW(change_of(stop), StopAtCall::Stopped);
    const std::string mail = dir.Read("mail.dat");
    EXPECT_TRUE(mail == old_mail || mail == new_mail) << "torn: \"" << mail << "\"";
    EXPECT_FALSE(FinishChange(kFiles));
    EXPECT_EQ(dir.Read("mail.dat"), mail);
    EXPECT_EQ(dir.Read("stock.dat"), stop.recorded() ? "stock, new and longer" : "stock, old");
    EXPECT_FALSE(ChangeWaiting());
    EXPECT_EQ(fs::status("mail.dat").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_symlink("mail-link"));
    after_commit += stop.committed() ? 1 : 0;
  }
  EXPECT_GT(after_commit, 2);  // the rewrite, the rename and the record's emptying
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
        change.RecoveredBy({folder + "/dayfile.dat"});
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
  EXPECT_EQ(Entries(dir.path() / "a"), (std::set<std::string>{"dayfile.dat", "twy.commit"}));
}

// Counts the bytes read from the commit record, and every removal.
class RecordReads final : public FileSystem {
 public:
  std::size_t read = 0;
  std::vector<std::string> unlinked;
  std::string boot = FileSystem::BootId();

  int Open(const std::string& path, int flags, mode_t mode) override {
    const int fd = FileSystem::Open(path, flags, mode);
    if (fd >= 0 && path == kCommitRecord) record_ = fd;
    return fd;
  }
  ssize_t Read(int fd, char* buffer, std::size_t size) override {
    const ssize_t n = FileSystem::Read(fd, buffer, size);
    if (fd == record_ && n > 0) read += static_cast<std::size_t>(n);
    return n;
  }
  ssize_t PRead(int fd, char* buffer, std::size_t size, off_t offset) override {
    const ssize_t n = FileSystem::PRead(fd, buffer, size, offset);
    if (fd == record_ && n > 0) read += static_cast<std::size_t>(n);
    return n;
  }
  int Unlink(const std::string& path) override {
    unlinked.push_back(path);
    return FileSystem::Unlink(path);
  }
  std::string BootId() override { return boot; }

 private:
  int record_ = -1;
};

void Recorded(FileSystem& fs, const std::vector<std::pair<std::string, std::string>>& files,
              LogMemory* memory) {
  FileChange change(fs);
  change.RecoveredBy(kFiles);
  change.SetDurability(Durability::kRecorded);
  if (memory) change.RememberLog(*memory);
  for (const auto& [path, content] : files) change.Replace(path, content);
  change.Commit();
}

// The files the log's last record holds: each file is lost, as to a power
// cut, and the log carried out in a later boot ("lost": not in the record;
// "": no such file).
std::map<std::string, std::string> RecordHolds() {
  for (const std::string& file : kFiles)
    if (fs::exists(file)) WriteAll(file, "lost");
  RecordReads next_boot;
  next_boot.boot = "a later boot";
  FinishChange(kFiles, next_boot);
  std::map<std::string, std::string> files;
  for (const std::string& file : kFiles) files[file] = ReadAll(file);
  return files;
}

// The checksum of the records of versions 3 and 4 (FNV-1a).
std::uint64_t OldChecksum(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string OldFileList(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string text = std::to_string(files.size()) + "\n";
  for (const auto& [target, content] : files)
    text += target + "\n" + std::to_string(content.size()) + " " +
            std::to_string(OldChecksum(content)) + "\n" + content + "\n";
  return text;
}

// A log of version 4: a status line 44 wide, then records that each hold
// every file changed since the log began, whole, ended by a checksum of
// twenty digits.
std::string Version4Log(const std::string& status,
                        const std::vector<std::vector<std::pair<std::string, std::string>>>& records) {
  std::string line = status;
  line.resize(44, ' ');
  std::string text = "tradewyn change 4\n" + line + "\n";
  for (const auto& files : records) {
    const std::string body = "record 00000000000000000042\n" + OldFileList(files);
    std::string sum = std::to_string(OldChecksum(body));
    text += body + "end " + std::string(20 - sum.size(), '0') + sum + "\n";
  }
  return text;
}

// A record of version 3: one change, no status line.
std::string Version3Record(const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string body = "tradewyn change 3\n" + OldFileList(files);
  return body + "end " + std::to_string(OldChecksum(body)) + "\n";
}

// What an older release left in twy.commit is still carried out (or,
// damaged, dropped whole), and the record emptied.
TEST(FinishChange, ALogOrRecordAnOlderReleaseLeftIsCarriedOut) {
  const std::string boot = FileSystem().BootId();
  const std::vector<std::pair<std::string, std::string>> both = {
      {"stock.dat", "stock, new and longer"}, {"trduser.dat", "players"}};
  const struct {
    const char* what;
    std::string record;
    bool carried;
  } cases[] = {
      {"a log of version 4, two records, the last holding both files",
       Version4Log("recorded", {{{"stock.dat", "stock, first"}}, both}), true},
      {"a log of version 4 that says applied in this boot, a file not holding it",
       Version4Log("applied " + boot, {both}), true},
      {"a record of version 3", Version3Record(both), true},
      {"a log of version 4 whose record is damaged",
       [&] {
         std::string log = Version4Log("recorded", {both});
         log[log.find("players")] = 'P';
         return log;
       }(),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("stock.dat", "stock, old");
    dir.Write("trduser.dat", "players, old");
    WriteAll(kCommitRecord, c.record);
    EXPECT_TRUE(ChangeWaiting());
    const auto dropped = FinishChange(kFiles);
    EXPECT_EQ(dropped.has_value(), !c.carried);
    EXPECT_EQ(dir.Read("stock.dat"), c.carried ? "stock, new and longer" : "stock, old");
    EXPECT_EQ(dir.Read("trduser.dat"), c.carried ? "players" : "players, old");
    EXPECT_EQ(fs::file_size(kCommitRecord), 0u);
    EXPECT_FALSE(ChangeWaiting());
  }
}

// A log as this process left it takes the next record without being read
// back: only its last record's checksum line is read, whatever its length;
// of a log other nodes went on, only what they added.
TEST(FileChange, ALogAsThisProcessLeftItIsNotReadBack) {
  TempDir dir;
  dir.Write("stock.dat", "s0");
  dir.Write("trduser.dat", "p0");
  LogMemory memory;
  RecordReads reads;
  Recorded(reads, {{"stock.dat", "s1"}, {"trduser.dat", "p1"}}, &memory);
  for (int n = 2; n <= 20; ++n) {
    reads.read = 0;
    Recorded(reads, {{"stock.dat", "s" + std::to_string(n)}}, &memory);
    EXPECT_EQ(reads.read, 25u) << "change " << n;
  }
  // Another node went on after this process's record: only its record is
  // read (with the log's start, to the end of its status line, which must
  // vouch for it).
  const auto before_other = fs::file_size(kCommitRecord);
  Recorded(SystemFileSystem(), {{"trduser.dat", "p-other"}}, nullptr);
  const auto other_record = fs::file_size(kCommitRecord) - before_other;
  reads.read = 0;
  Recorded(reads, {{"stock.dat", "s20"}}, &memory);
  EXPECT_EQ(reads.read, 25u + 84u + other_record);
  // Without the memory, the log is read whole.
  const auto size = fs::file_size(kCommitRecord);
  reads.read = 0;
  Recorded(reads, {{"stock.dat", "s21"}}, nullptr);
  EXPECT_GE(reads.read, size);
  EXPECT_EQ(RecordHolds(),
            (std::map<std::string, std::string>{
                {"stock.dat", "s21"}, {"trduser.dat", "p-other"}, {"dayfile.dat", ""}}));
}

// A file changed behind the log's back (a hand edit during a call, of the
// same size or not) is no longer what the memory holds: the next change
// gives it whole, never its differing bytes over the edit.
TEST(FileChange, AFileChangedBehindTheLogsBackIsGivenWhole) {
  for (const std::string edit : {"s9 row one\nrow two\n", "edited by hand, and longer\n"}) {
    SCOPED_TRACE(edit);
    TempDir dir;
    dir.Write("stock.dat", "s0 row one\nrow two\n");
    LogMemory memory;
    Recorded(SystemFileSystem(), {{"stock.dat", "s1 row one\nrow two\n"}}, &memory);
    dir.Write("stock.dat", edit);
    Recorded(SystemFileSystem(), {{"stock.dat", "s2 row one\nrow two\n"}}, &memory);
    EXPECT_EQ(dir.Read("stock.dat"), "s2 row one\nrow two\n");
    EXPECT_EQ(RecordHolds().at("stock.dat"), "s2 row one\nrow two\n");
  }
}

// Whatever another node made of the log since this process's last change,
// the next change's record holds that node's files too: the memory is
// taken only for the very log it remembers.
TEST(FileChange, ALogAnotherNodeChangedIsReadAgainAndItsFilesCarried) {
  const struct {
    const char* what;
    std::function<void()> other;               // another node, between this process's two changes
    std::map<std::string, std::string> files;  // what the last record holds then
  } cases[] = {
      {"it appended a record",
       [] {
         Recorded(SystemFileSystem(), {{"trduser.dat", "p-other"}}, nullptr);
       },
       {{"stock.dat", "s2"}, {"trduser.dat", "p-other"}, {"dayfile.dat", ""}}},
      {"it settled the log, emptying it",
       [] { SettleChanges(kFiles); },
       {{"stock.dat", "s2"}, {"trduser.dat", "lost"}, {"dayfile.dat", ""}}},
      {"it settled and began a log anew of the very same size",
       [] {
         SettleChanges(kFiles);
         Recorded(SystemFileSystem(), {{"stock.dat", "s9"}, {"trduser.dat", "p9"}}, nullptr);
       },
       {{"stock.dat", "s2"}, {"trduser.dat", "p9"}, {"dayfile.dat", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("stock.dat", "s0");
    dir.Write("trduser.dat", "p0");
    LogMemory memory;
    Recorded(SystemFileSystem(), {{"stock.dat", "s1"}, {"trduser.dat", "p1"}}, &memory);
    const auto size = fs::file_size(kCommitRecord);
    c.other();
    if (std::string(c.what).find("same size") != std::string::npos) {
      ASSERT_EQ(fs::file_size(kCommitRecord), size);
    }
    FinishChange(kFiles);  // as every change's lock take does first
    Recorded(SystemFileSystem(), {{"stock.dat", "s2"}}, &memory);
    EXPECT_EQ(RecordHolds(), c.files);
  }
}

// An older version's leftovers beside the data files are looked for only
// where the record is missing (a folder an older version kept, which
// removed its record after each change) or holds a change that waits: a
// record this version keeps, holding nothing to finish, means none.
TEST(FinishChange, LooksForLeftoversOnlyWhereTheRecordIsMissingOrAChangeWaits) {
  const struct {
    const char* what;
    std::function<void()> record;
    bool looked;
  } cases[] = {
      {"no record", [] {}, true},
      {"an empty record", [] { WriteAll(kCommitRecord, ""); }, false},
      {"a log whose files hold it in this boot",
       [] {
         Recorded(SystemFileSystem(), {{"stock.dat", "s1"}}, nullptr);
       },
       false},
      {"a change that waits",
       [] {
         LeaveChangeAtCommitPoint({{"stock.dat", "s1"}});
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("stock.dat", "s0");
    c.record();
    dir.Write("stock.dat.twy-new", "partial");
    RecordReads calls;
    FinishChange(kFiles, calls);
    EXPECT_EQ(!calls.unlinked.empty(), c.looked);
    EXPECT_EQ(dir.Exists("stock.dat.twy-new"), !c.looked);
  }
}

}  // namespace
}  // namespace data
