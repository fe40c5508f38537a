// What the door leaves for the board's sysop: twy.log's node and start
// lines for every drop file, refused calls included, and a real failure's
// lines on standard error (which some boards copy into their own log)
// whatever the connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/door_board.h"
#include "tests/e2e/harness.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// twy.log's lines without their time stamp, the pid shown as P.
std::vector<std::string> LogLines(const e2e::WorldCopy& world) {
  std::vector<std::string> lines;
  // A run that wrote no log gives an empty list, so a test that expects lines fails on the
  // comparison and shows which are absent.
  if (!fs::exists(world.path() / "twy.log")) return lines;
  const std::regex pid(" pid [0-9]+: ");
  // The stamp is cut as the first 20 characters of the line. The std::min is there because substr
  // throws when its start lies past the end, as it would for a shorter line. The first pid match
  // alone is replaced, so text later in the line stays as logged.
  for (const std::string& line : world.Lines("twy.log"))
    lines.push_back(std::regex_replace(line.substr(std::min<std::size_t>(20, line.size())), pid,
                                       " pid P: ", std::regex_constants::format_first_only));
  return lines;
}

// One string per log lets a failed EXPECT_EQ show the difference line by line. The newline after
// each entry keeps {"a", "b"} apart from {"ab"}.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// A stock file cut short after its fifth stock.
void CutStockFile(const e2e::WorldCopy& world) {
  // Lines() takes off the carriage returns, so the loop puts "\r\n" back to keep the file's own
  // line ends. The fixture must have at least five lines, as stocks[n] is not range-checked.
  const std::vector<std::string> stocks = world.Lines("stock.dat");
  std::string kept;
  for (std::size_t n = 0; n < 5; ++n) kept += stocks[n] + "\r\n";
  world.Write("stock.dat", kept);
}

// Five stocks give the 65 fields named here, 13 to a stock, so the full 195 are 15 stocks. These
// lines end in a bare "\n", while the caller's copy of the same message ends in "\r\n", as the
// output checks show.
const std::string kFailureLines =
    "stock.dat: ends after 65 of 195 fields; the file is incomplete - restore it from a backup\n"
    "Please notify SysOp: Pgm failure in Main Module of Tradewyn\n"
    "Error #  62in line  1010\n";

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The same broken stock file is met over pipes, a socket and a pseudo-terminal. The first two keep
// standard error apart from what the caller sees, so it can be compared whole; on the third both
// arrive in one stream, and the test counts copies instead.
TEST(DoorBoardLog, RealFailureLinesReachStandardErrorOnEveryConnection) {
  {
    SCOPED_TRACE("standard I/O on pipes");
    e2e::WorldCopy world("small");
    CutStockFile(world);
    e2e::WriteDoorSys(world.path(), "Ann Lee");
    e2e::Run run = e2e::RunIn(world, {"-d", "DOOR.SYS"});
    const e2e::Result result = e2e::RunPiped(run, "\r\r\r");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, kFailureLines);
    EXPECT_NE(result.output.find("Error #  62in line  1010\r\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("a socket to the board");
    e2e::WorldCopy world("small");
    CutStockFile(world);
    // The listener has to exist before the program starts, since its port goes on the command line
    // and the program connects to it.
    e2e::Listener board;
    e2e::WriteDoor32Sys(world.path(), 2, -1, "Dee Dee");
    e2e::Run run = e2e::RunIn(world, {"-d", "DOOR32.SYS", "-P", std::to_string(board.port())});
    e2e::DoorProcess door(run, -1, world.path());
    const int fd = board.Accept(false);
    // An ASSERT, because the peer below is built on this descriptor and must not get a negative
    // one.
    ASSERT_GE(fd, 0) << door.Errors();
    e2e::TelnetPeer caller(fd);
    ASSERT_TRUE(caller.WaitFor("Press [ENTER] to continue...")) << door.Errors();
    caller.Send("\r");
    // An EXPECT, so that the exit status and standard error are still checked when the text does
    // not come.
    EXPECT_TRUE(caller.WaitFor("Error #  62in line  1010")) << caller.screen().Text();
    EXPECT_EQ(door.Wait(5s), 1);
    EXPECT_EQ(door.Errors(), kFailureLines);
  }
  {
    // Standard error is the caller's own terminal: the lines show once.
    SCOPED_TRACE("standard I/O on a pseudo-terminal");
    e2e::WorldCopy world("small");
    CutStockFile(world);
    e2e::WriteDoorSys(world.path(), "Ann Lee");
    e2e::Run run = e2e::RunIn(world, {"-d", "DOOR.SYS"}, e2e::kProgram5);
    // The pseudo-terminal is the program's standard input, output and error at once, so a second
    // copy sent to standard error would land in session.output() as well.
    e2e::PtySession session(run);
    ASSERT_TRUE(session.WaitFor("Press [ENTER] to continue...")) << session.screen().Text();
    session.Send("\r");
    EXPECT_EQ(session.Wait(5s), 1);
    EXPECT_EQ(Count(session.output(), "Error #  62in line  1010\r\n"), 1u) << session.output();
    // Counted without a line end, so a copy that ends in a bare newline is caught too.
    EXPECT_EQ(Count(session.output(), "Please notify SysOp"), 1u);
  }
}

// An ordinary end over standard I/O leaves standard error empty (the
// socket's is checked where the caller hangs up).
TEST(DoorBoardLog, OrdinaryEndOnStandardIoIsSilentOnStandardError) {
  e2e::WorldCopy world("small");
  e2e::WriteDoorSys(world.path(), "Ann Lee");
  e2e::Run run = e2e::RunIn(world, {"-d", "DOOR.SYS"});
  // The same keys end the ordinary calls in the table below with "left normally" and status 0.
  const e2e::Result result = e2e::RunPiped(run, "\r\r\rx\r");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "");
}

// One call: `write` puts the drop file into a fresh world, `args` start the program there, and
// `status` and `log` are what it must leave. The log is compared whole and in order, in the form
// LogLines() gives, so one line too many fails as well.
struct LogCase {
  const char* what;
  // A std::function, not a plain function pointer, because the cases with the long name use
  // lambdas that capture it.
  std::function<void(const fs::path&)> write;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> log;
};

// The node is a number only where the drop file's content gives one; every
// call whose drop file was read has a start line, refused or not.
TEST(DoorBoardLog, EachCallIsLoggedOnTheNodeItsDropFileGives) {
  const std::string kLeft = "call end: left normally";
  // Five over the 40 characters that the refusal allows. The lambdas hold it by reference, so it
  // has to stay in scope for as long as the cases run.
  const std::string long_name(45, 'A');
  const LogCase cases[] = {
      // Drop files with a node line: as they always were.
      {"DOOR.SYS", [](const fs::path& d) { e2e::WriteDoorSys(d, "Ann Lee"); },
       {"-d", "DOOR.SYS"}, 0,
       {"node 1 pid P: call start: Ann Lee (DOOR.SYS, standard I/O)", "node 1 pid P: " + kLeft}},
      {"DOOR32.SYS whose socket is not here",
       [](const fs::path& d) { e2e::WriteDoor32Sys(d, 2, 9, "Dee Dee"); },
       {"-d", "DOOR32.SYS"}, 0,
       {"node 2 pid P: socket 9 from the drop file is not open here; using standard input and "
        "output",
        "node 2 pid P: call start: Dee Dee (DOOR32.SYS, standard I/O)", "node 2 pid P: " + kLeft}},
      // No node in the content.
      {"DORINFO2.DEF", [](const fs::path& d) { e2e::WriteDorinfo(d, 2, "Ben", "Ray"); },
       {"-d", "DORINFO2.DEF"}, 0,
       {"node ? pid P: call start: Ben Ray (DORINFO, node 2 by file name only, standard I/O)",
        "node ? pid P: " + kLeft}},
      {"dorinfo1.def as WWIV writes it on every node",
       [](const fs::path& d) {
         // Written under the upper-case name, then renamed, so that the program meets the
         // lower-case one. The 1 in the file name may appear in the start line's note, but the
         // node itself must stay "?".
         e2e::WriteDorinfo(d, 1, "Di", "Fox", 12);
         fs::rename(d / "DORINFO1.DEF", d / "dorinfo1.def");
       },
       {"-d", "dorinfo1.def"}, 0,
       {"node ? pid P: call start: Di Fox (DORINFO, node 1 by file name only, standard I/O)",
        "node ? pid P: " + kLeft}},
      {"CHAIN.TXT", [](const fs::path& d) { e2e::WriteChainTxt(d, "Ed Gee", true); },
       {"-d", "CHAIN.TXT"}, 0,
       {"node ? pid P: call start: Ed Gee (CHAIN.TXT, no node given, standard I/O)",
        "node ? pid P: " + kLeft}},
      // Refused calls.
      {"a name too long",
       [&](const fs::path& d) { e2e::WriteDoor32Sys(d, 2, -1, long_name); },
       {"-d", "DOOR32.SYS"}, 1,
       {"node 2 pid P: call start: " + long_name + " (DOOR32.SYS, standard I/O)",
        "node 2 pid P: call end: refused: Your name is too long for Tradewyn: 45 characters, 40 "
        "at most. (" + long_name + ")"}},
      {"a name too long in CHAIN.TXT",
       [&](const fs::path& d) { e2e::WriteChainTxt(d, long_name); },
       {"-d", "CHAIN.TXT"}, 1,
       {"node ? pid P: call start: " + long_name + " (CHAIN.TXT, no node given, standard I/O)",
        "node ? pid P: call end: refused: Your name is too long for Tradewyn: 45 characters, 40 "
        "at most. (" + long_name + ")"}},
      {"no name in the drop file", [](const fs::path& d) { e2e::WriteDoorSys(d, ""); },
       {"-d", "DOOR.SYS"}, 1,
       {"node 1 pid P: call start: (no name) (DOOR.SYS)",
        "node 1 pid P: call end: refused drop file: DOOR.SYS: no usable caller name in the drop "
        "file"}},
      {"the caller's socket missing",
       [](const fs::path& d) { e2e::WriteDoor32Sys(d, 2, -1, "Dee Dee"); },
       {"-d", "DOOR32.SYS", "-H", "9"}, 1,
       {"node 2 pid P: call start: Dee Dee (DOOR32.SYS)",
        "node 2 pid P: call end: refused: -H 9: no open socket there"}},
      // No drop file read, so no node and no start line.
      {"a drop file missing", [](const fs::path&) {}, {"-d", "DOOR.SYS"}, 1,
       {"node ? pid P: call end: refused drop file: DOOR.SYS: cannot open the drop file (No such "
        "file or directory)"}},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new copy for each case keeps one call's log lines out of the next case's comparison.
    e2e::WorldCopy world("small");
    c.write(world.path());
    e2e::Run run = e2e::RunIn(world, c.args);
    // Refused calls get the same keys. RunPiped() copes with a program that ends before it has
    // read them.
    const e2e::Result result = e2e::RunPiped(run, "\r\r\rx\r");
    EXPECT_EQ(result.status, c.status) << result.errors;
    EXPECT_EQ(Joined(LogLines(world)), Joined(c.log));
  }
}

}  // namespace
