// A whole call that fails at start-up: the failure lines and nothing written.
#include "flow/start_up.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/commit_point.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::TestGame;

std::vector<std::string> LastLines(const TestGame& t, std::size_t n) {
  std::vector<std::string> all = t.door.AllTexts();
  if (all.size() < n) return all;
  return {all.end() - static_cast<long>(n), all.end()};
}

TEST(StartUp, MissingStockFileShowsThreeLinesAndWritesNothing) {
  TempDir dir;
  TestGame t({""});
  t.game.tablesInFiles = true;
  EXPECT_EQ(flow::RunCall(t.game), 1);
  EXPECT_EQ(LastLines(t, 3),
            (std::vector<std::string>{"File not found",
                                      "Please notify SysOp: Pgm failure in Main Module of Tradewyn",
                                      "Error #  53in line  1010"}));
  // Nothing but the lock file that every node shares.
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    entries.push_back(entry.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"twy.lck"});
  EXPECT_EQ(t.door.state.ExpectedError, 53);
  EXPECT_EQ(t.door.state.RetryCount, -1);
  EXPECT_EQ(t.door.closes, 1);
}

// What the folder holds: each entry's kind and, for plain files, content.
// Every entry but the lock file, which any call creates to read the files.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() == "twy.lck") continue;
    const auto status = entry.symlink_status();
    std::string seen = std::to_string(static_cast<int>(status.type())) + " " +
                       std::to_string(static_cast<int>(status.permissions())) + " ";
    if (fs::is_symlink(status)) {
      seen += fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status) &&
               (status.permissions() & fs::perms::owner_read) != fs::perms::none) {
      std::ifstream in(entry.path(), std::ios::binary);
      seen.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    entries[entry.path().filename().string()] = seen;
  }
  return entries;
}

// The caller's call in a child process that runs as "nobody", for whom a
// file without read permission is unreadable even when the tests run as
// root. Returns the child's lines, joined by line ends.
std::string CallAsNobody(const TempDir& dir) {
  fs::permissions(dir.path(), fs::perms::all);
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    TestGame t({""});
    t.game.tablesInFiles = true;
    flow::RunCall(t.game);
    std::string lines;
    for (const std::string& line : t.door.AllTexts()) lines += line + "\n";
    const bool sent =
        write(out[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    _exit(sent ? 0 : 4);
  }
  close(out[1]);
  std::string lines;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    lines.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return lines;
}

// Every way a data file can be damaged or replaced ends the call with one
// line that names the file, and leaves every file as it was.
TEST(StartUp, DamagedDataFileEndsTheCallWithOneLineAndChangesNothing) {
  struct Damage {
    const char* what;
    std::function<void(const fs::path&)> apply;
    std::string says;  // after "<file>: "
    int code;
  } damages[] = {
      {"truncated", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); },
       "ends after ", 62},
      {"overlong", [](const fs::path& file) { fs::resize_file(file, (1u << 20) + 1); },
       "is 1048577 bytes, larger than the game's files can be (at most 1 MiB)", 65},
      {"NUL bytes",
       [](const fs::path& file) {
         std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(40);
         f.write("\0\0", 2);
       },
       "holds a NUL byte on line ", 65},
      {"a folder", [](const fs::path& file) { fs::remove(file), fs::create_directory(file); },
       "is a folder, not a plain file", 65},
      {"a link to /dev/zero",
       [](const fs::path& file) { fs::remove(file), fs::create_symlink("/dev/zero", file); },
       "is a device, not a plain file", 65},
      {"a named pipe", [](const fs::path& file) { fs::remove(file), mkfifo(file.string().c_str(), 0644); },
       "is a named pipe, not a plain file", 65},
      {"no read permission", [](const fs::path& file) { fs::permissions(file, fs::perms::none); },
       "", 70},
  };
  // A world on a new market day, so that news.dat is read too.
  const fs::path world = fs::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small";
  for (const Damage& damage : damages) {
    for (const char* file : {"stock.dat", "dayfile.dat", "trduser.dat", "news.dat"}) {
      SCOPED_TRACE(std::string(file) + " " + damage.what);
      TempDir dir;
      dir.CopyFrom(world);
      damage.apply(dir.path() / file);
      const auto before = Snapshot(dir.path());
      std::vector<std::string> lines;
      if (damage.code == 70) {
        const std::string joined = CallAsNobody(dir);
        for (std::size_t at = 0, end; (end = joined.find('\n', at)) != std::string::npos;
             at = end + 1)
          lines.push_back(joined.substr(at, end - at));
      } else {
        TestGame t({""});
        t.game.tablesInFiles = true;
        EXPECT_EQ(flow::RunCall(t.game), 1);
        lines = t.door.AllTexts();
      }
      ASSERT_GE(lines.size(), 3u);
      const std::string& line = lines[lines.size() - 3];
      if (damage.code == 70) {
        EXPECT_EQ(line, "Permission denied");
      } else {
        EXPECT_EQ(line.rfind(std::string(file) + ": " + damage.says, 0), 0u) << line;
        EXPECT_NE(line.find(" - restore it from a backup"), std::string::npos) << line;
      }
      EXPECT_EQ(lines.back().rfind("Error #  " + std::to_string(damage.code) + "in line ", 0), 0u)
          << lines.back();
      EXPECT_EQ(Snapshot(dir.path()), before);
    }
  }
}

// The call of a new caller who looks at the menu and leaves: its status,
// the prompts it showed and what it logged.
struct PlainCall {
  int status;
  std::vector<std::string> prompts;
  std::vector<std::string> logged;
};

PlainCall CallAndLeave() {
  TestGame t({"", "", "", "x"});
  t.game.tablesInFiles = true;
  const int status = flow::RunCall(t.game);
  return {status, t.door.prompts, t.door.logged};
}

// Every way a commit record can be damaged, planted or not match its new
// files: the call drops it with one line for the log and goes on exactly as
// it would without it; nothing outside the data files is touched.
TEST(StartUp, CommitRecordThatCannotBeTrustedIsDroppedAndTheCallGoesOnAsWithout) {
  const fs::path world = fs::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small";
  std::map<std::string, std::string> without;
  PlainCall plain;
  {
    TempDir dir;
    dir.CopyFrom(world);
    plain = CallAndLeave();
    ASSERT_EQ(plain.status, 0);
    without = Snapshot(dir.path());
  }
  // New content for two of the files, stopped at its commit point.
  const auto change = [] {
    testing_support::LeaveChangeAtCommitPoint(
        {{"stock.dat", "planted stock"}, {"trduser.dat", "planted players"}});
  };
  struct Planted {
    const char* what;
    std::function<void(const std::string& notes)> make;
    std::set<std::string> before;  // beside the world's files
    std::string why;
  } rows[] = {
      {"damaged",
       [&](const std::string&) {
         change();
         std::ifstream in("twy.commit", std::ios::binary);
         std::string record(std::istreambuf_iterator<char>(in), {});
         record[record.find("trduser")] = 'T';
         std::ofstream("twy.commit", std::ios::binary) << record;
       },
       {"twy.commit"},
       "it is damaged or cut short"},
      {"truncated",
       [&](const std::string&) {
         change();
         fs::resize_file("twy.commit", fs::file_size("twy.commit") / 2);
       },
       {"twy.commit"},
       "it is damaged or cut short"},
      {"hostile: names a file outside the game",
       [](const std::string& notes) {
         testing_support::LeaveChangeAtCommitPoint(
             {{"stock.dat", "planted stock"}, {notes, "planted"}});
       },
       {"twy.commit"},
       "it names @, which is not one of the game's data files"},
      {"a link to a whole record",
       [&](const std::string&) {
         change();
         fs::rename("twy.commit", "notes/record");
         fs::create_symlink("notes/record", "twy.commit");
       },
       {"twy.commit"},
       "it is a symbolic link, not a plain file"},
      {"an older version's record",
       [&](const std::string&) {
         std::ofstream("stock.dat.twy-new", std::ios::binary) << "planted stock";
         std::ofstream("twy.commit", std::ios::binary)
             << "tradewyn change 1\nstock.dat.twy-new\nstock.dat\nend 1\n";
       },
       {"twy.commit", "stock.dat.twy-new"},
       "it was written by an older version of the game and cannot be checked"},
  };
  for (const Planted& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    dir.CopyFrom(world);
    const auto world_files = Snapshot(dir.path());
    fs::create_directory("notes");
    dir.Write("notes/notes.txt", "the sysop's");
    const std::string notes = (dir.path() / "notes/notes.txt").string();
    row.make(notes);
    auto before = Snapshot(dir.path());
    std::set<std::string> beside;
    for (const auto& [name, seen] : before)
      if (!world_files.count(name) && name != "notes") beside.insert(name);
    EXPECT_EQ(beside, row.before);
    for (const auto& [name, seen] : world_files) EXPECT_EQ(before[name], seen) << name;
    const auto sysops = Snapshot(dir.path() / "notes");

    const PlainCall call = CallAndLeave();
    EXPECT_EQ(call.status, 0);
    EXPECT_EQ(call.prompts, plain.prompts);
    std::string why = row.why;
    if (const auto at = why.find('@'); at != std::string::npos) why.replace(at, 1, notes);
    EXPECT_EQ(call.logged,
              std::vector<std::string>{"dropped the unfinished change in twy.commit (" + why +
                                       "); the data files stay as they were"});
    auto after = Snapshot(dir.path());
    after.erase("notes");
    EXPECT_EQ(after, without);
    EXPECT_EQ(Snapshot(dir.path() / "notes"), sysops);
  }
}

// A starting cash the player file cannot store ends a new caller's call at
// load, on a market day too, before anything is shown or written; a known
// caller, who writes no starting cash, plays on.
TEST(StartUp, StartingCashWithACommaEndsANewCallersCallBeforeAnythingIsWritten) {
  TempDir dir;
  dir.CopyFrom(fs::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
  std::string day = dir.Read("dayfile.dat");
  day.replace(day.find("\r\n5000\r\n"), 8, "\r\n5,000\r\n");
  dir.Write("dayfile.dat", day);
  const auto before = Snapshot(dir.path());
  TestGame t({""});
  t.game.tablesInFiles = true;
  EXPECT_EQ(flow::RunCall(t.game), 1);
  const auto lines = t.door.AllTexts();
  EXPECT_EQ(LastLines(t, 3),
            (std::vector<std::string>{
                "dayfile.dat line 9 (starting cash): \"5,000\" holds a comma, which trduser.dat "
                "cannot store; write the amount without commas, e.g. 5000",
                "Please notify SysOp: Pgm failure in Main Module of Tradewyn",
                "Error #  65in line  1035"}));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Welcome new user"), 0);
  EXPECT_EQ(Snapshot(dir.path()), before);

  TestGame known({"", "", "", "", "X"});

  known.game.tablesInFiles = true;
  known.door.first_name = "Alice";
  known.door.last_name = "Smith";
  EXPECT_EQ(flow::RunCall(known.game), 0);
}

}  // namespace
