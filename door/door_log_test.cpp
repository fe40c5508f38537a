// Tests of the door's log: line format, appending from several processes,
// and a log that cannot be opened.
#include "door/door_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace door {
namespace {

// Writes through DoorLog to a file in a temporary directory, then reads the file back and compares
// its lines. The fixture supplies the paths and the stream trouble_, which catches the log's
// reports; one test leaves that stream out to see them on standard error. Now brackets the time
// stamps of the first test, and LinesOf reads the results. One test forks several writers onto the
// same file, and the last looks up the open descriptor under /proc, so it needs Linux.
std::vector<std::string> LinesOf(const std::string& path) {
  // Binary mode keeps the bytes as written, so a stray carriage return would show up in a
  // comparison.
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The local time as the log stamps it, by the stream's own formatting.
std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  std::ostringstream out;
  out << std::put_time(::localtime_r(&t, &local), "%Y-%m-%d %H:%M:%S");
  return out.str();
}

// The order of the members matters: dir_ is computed from temp_, and path_ from dir_. GoogleTest
// builds a new fixture for each test, so trouble_ starts out empty.
class DoorLogTest : public testing::Test {
 protected:
  testing_support::TempDir temp_;
  const std::string dir_ = temp_.path().string();
  const std::string path_ = dir_ + "/twy.log";
  std::ostringstream trouble_;
};

TEST_F(DoorLogTest, EachEventIsOneStampedLine) {
  // Read before the first event and again after the last, so that the stamps must lie between the
  // two.
  const std::string before = Now();
  {
    // The inner block destroys the log before its file is read back.
    DoorLog log(path_, trouble_);
    // The node starts as 0, not as unknown, so this line is expected to say "node 0" and not "node
    // ?".
    log.Event("drop file refused");  // before the node is known
    log.SetNode(3);
    log.CallStarted("Jane Doe", "DOOR32.SYS, telnet socket");
    log.CallStarted("Sysop");
    // In code page 437, 0x82 is e with an acute accent and 0x81 is u with an umlaut. The expected
    // line holds the same letters in UTF-8.
    log.CallStarted("Jos\x82 M\x81ller");  // CP437, as the game stores names
    log.CallEnded(CallEnd::kLeftNormally);
    log.CallEnded(CallEnd::kHungUp);
    log.CallEnded(CallEnd::kHungUp, "the line dropped (SIGHUP)");
    log.CallIdle(std::chrono::minutes(5));
    log.CallIdle(std::chrono::minutes(1));
    // Longer than a minute but no whole number of minutes, so the text stays in seconds.
    log.CallIdle(std::chrono::seconds(90));
    log.CallEnded(CallEnd::kTimeUp);
    log.CallEnded(CallEnd::kRefusedDropFile, "DOOR.SYS: line 10 is missing");
    log.CallEnded(CallEnd::kRefused, "no name given");
    log.CallEndedByFailure(53, 1010, "stock.dat not found");
    log.CallEndedByFailure(70, 1060);
    // Escape, carriage return, line feed and delete each become one '?'. Without that, the line
    // feed would start a second line that looks like an entry of its own.
    log.Event("name\x1b[2J\r\nforged line\x7f");
    // Longer than the limit: kMaxEventLength bytes remain, and the three dots come on top of them.
    log.Event(std::string(400, 'x'));
    // Cut before the character that would cross the limit, not inside it.
    log.Event(std::string(DoorLog::kMaxEventLength - 1, 'y') + "\xc3\xa9");
    // An empty node, unlike node 0, is logged as "?".
    log.SetNode(std::nullopt);  // the drop file names no node
    log.CallStarted("Ed Gee", "CHAIN.TXT, no node given");
    log.SetNode(0);
    log.CallStarted("Sysop", "local");
  }
  const std::string after = Now();
  const std::string pid = std::to_string(::getpid());
  const std::vector<std::string> events = {
      "node 0 pid " + pid + ": drop file refused",
      "node 3 pid " + pid + ": call start: Jane Doe (DOOR32.SYS, telnet socket)",
      "node 3 pid " + pid + ": call start: Sysop",
      "node 3 pid " + pid + ": call start: Jos\u00e9 M\u00fcller",
      "node 3 pid " + pid + ": call end: left normally",
      "node 3 pid " + pid + ": call end: hung up",
      "node 3 pid " + pid + ": call end: hung up: the line dropped (SIGHUP)",
      "node 3 pid " + pid + ": call end: idle for 5 minutes",
      "node 3 pid " + pid + ": call end: idle for 1 minute",
      "node 3 pid " + pid + ": call end: idle for 90 seconds",
      "node 3 pid " + pid + ": call end: time used up",
      "node 3 pid " + pid + ": call end: refused drop file: DOOR.SYS: line 10 is missing",
      "node 3 pid " + pid + ": call end: refused: no name given",
      "node 3 pid " + pid + ": call end: failure code 53 at location 1010: stock.dat not found",
      "node 3 pid " + pid + ": call end: failure code 70 at location 1060",
      "node 3 pid " + pid + ": name?[2J??forged line?",
      "node 3 pid " + pid + ": " + std::string(DoorLog::kMaxEventLength, 'x') + "...",
      "node 3 pid " + pid + ": " + std::string(DoorLog::kMaxEventLength - 1, 'y') + "...",
      "node ? pid " + pid + ": call start: Ed Gee (CHAIN.TXT, no node given)",
      "node 0 pid " + pid + ": call start: Sysop (local)",
  };
  const auto lines = LinesOf(path_);
  // Must stop the test on a mismatch, because the loop below uses one index for both lists.
  ASSERT_EQ(lines.size(), events.size());
  const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_GE(lines[i].size(), 20u);
    // The stamp takes 20 characters: 10 for the date, a blank, 8 for the time and a blank.
    const std::string when = lines[i].substr(0, 20);
    EXPECT_TRUE(std::regex_match(when, stamp)) << lines[i];
    // With the year first and fixed widths, text order is time order, so comparing strings is
    // enough.
    EXPECT_GE(when.substr(0, 19), before);
    EXPECT_LE(when.substr(0, 19), after);
    EXPECT_EQ(lines[i].substr(20), events[i]);
  }
  EXPECT_EQ(trouble_.str(), "");
}

TEST_F(DoorLogTest, NodesAppendWholeLinesWithoutLosingAny) {
  // The earlier line shows that opening the log appends and does not truncate. The temporary
  // stream is closed at the end of this statement, so the line is in the file before any child
  // starts.
  std::ofstream(path_) << "earlier line\n";
  constexpr int kNodes = 4, kEvents = 200;
  std::vector<pid_t> children;
  for (int node = 1; node <= kNodes; ++node) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has to leave through _exit. Otherwise it would go on with the parent's loop and
    // fork children of its own, or run the parent's exit handlers a second time.
    if (child == 0) {
      // Opened after the fork, so each child has its own descriptor, as separate node processes
      // would.
      DoorLog log(path_, trouble_);
      log.SetNode(node);
      for (int i = 0; i < kEvents; ++i) log.Event("event " + std::to_string(i) + std::string(100, '.'));
      ::_exit(log.is_open() ? 0 : 1);
    }
    children.push_back(child);
  }
  // Every child must have ended before the file is read, or lines could still be on their way.
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto lines = LinesOf(path_);
  // 4 nodes with 200 events each and the earlier line make 801 lines.
  ASSERT_EQ(lines.size(), 1u + kNodes * kEvents);
  EXPECT_EQ(lines[0], "earlier line");
  // The hundred dots make each line long enough for a torn or mixed write to show, since the whole
  // line must match. The order of the nodes' lines is left open.
  const std::regex whole(R"(\S+ \S+ node [1-4] pid \d+: event \d+\.{100})");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_TRUE(std::regex_match(lines[i], whole)) << lines[i];
  }
}

TEST_F(DoorLogTest, UnopenableLogIsReportedOnceAndTheGameGoesOn) {
  // Nothing creates the directory "missing", so opening fails with ENOENT, whose words the
  // expected report contains.
  const std::string path = dir_ + "/missing/twy.log";
  DoorLog log(path, trouble_);
  EXPECT_FALSE(log.is_open());
  // These events find the log closed and must add nothing, so the constructor's report stays the
  // only line.
  log.CallStarted("Jane Doe");
  log.CallEnded(CallEnd::kLeftNormally);
  EXPECT_EQ(trouble_.str(),
            path + ": cannot open the log (No such file or directory); the door goes on without it\n");
}

// Without a stream of its own the log tells standard error, through stdio.
TEST_F(DoorLogTest, UnopenableLogIsReportedOnStandardErrorByDefault) {
  const std::string path = dir_ + "/missing/twy.log";
  // Capturing must begin before the log is built, because the constructor is what reports.
  testing::internal::CaptureStderr();
  {
    DoorLog log(path);
    log.CallStarted("Jane Doe");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            path + ": cannot open the log (No such file or directory); the door goes on without it\n");
}

TEST_F(DoorLogTest, DescriptorIsCloseOnExec) {
  DoorLog log(path_, trouble_);
  ASSERT_TRUE(log.is_open());
  // The links under /proc/self/fd give resolved paths, so symbolic links in the temporary path
  // must be resolved before comparing.
  const auto target = std::filesystem::canonical(path_);
  int found = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) != target || ec) continue;
    ++found;
    // The name of each entry is the descriptor number itself.
    EXPECT_TRUE(::fcntl(std::stoi(entry.path().filename().string()), F_GETFD) & FD_CLOEXEC);
  }
  // Without this count the test would pass even if the loop never met the log's descriptor.
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace door
