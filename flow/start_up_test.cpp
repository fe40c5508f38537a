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
#include <string>
#include <vector>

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
      {"a named pipe", [](const fs::path& file) { fs::remove(file), mkfifo(file.c_str(), 0644); },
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
