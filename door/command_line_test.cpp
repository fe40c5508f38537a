// The command line: modes, options, revision limits and clear errors.
#include "door/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace door {
namespace {

using Action = CommandLine::Action;

// Feeds argument lists to ParseCommandLine and checks the action, the options and the error texts
// for revisions 5 and 6. The failing command lines sit mainly in one table that names a part of
// each message, so the words around that part may change. The last tests read UsageText for its
// line width and for what each revision lists. Paths, ports and descriptors are only parsed here;
// nothing is opened.
TEST(CommandLine, LocalPlayWithAndWithoutName) {
  CommandLine c = ParseCommandLine({"-l", "Jane Doe", "-t", "3", "--cp437"}, 6);
  ASSERT_EQ(c.action, Action::kRun) << c.error;
  EXPECT_EQ(c.options.mode, Mode::kLocal);
  EXPECT_EQ(c.options.local_name, "Jane Doe");
  EXPECT_EQ(c.options.idle_minutes, 3);
  EXPECT_EQ(c.options.charset, CharsetChoice::kCp437);

  c = ParseCommandLine({"-l", "--utf8"}, 5);  // the console, not a caller
  ASSERT_EQ(c.action, Action::kRun) << c.error;
  EXPECT_EQ(c.options.charset, CharsetChoice::kUtf8);

  // The argument after -l starts with a dash, so it is read as an option and the name stays empty.
  c = ParseCommandLine({"-l", "--ascii"}, 5);
  ASSERT_EQ(c.action, Action::kRun) << c.error;
  EXPECT_EQ(c.options.local_name, "");
  EXPECT_TRUE(c.options.ascii);
}

TEST(CommandLine, DropFileWithSocketOrPort) {
  CommandLine c = ParseCommandLine({"-d", "/bbs/node1/door32.sys", "-H", "5", "--real-name"}, 6);
  ASSERT_EQ(c.action, Action::kRun) << c.error;
  EXPECT_EQ(c.options.mode, Mode::kDropFile);
  EXPECT_EQ(c.options.drop_path, "/bbs/node1/door32.sys");
  EXPECT_EQ(c.options.socket_fd, 5);
  EXPECT_TRUE(c.options.real_name);
  // The port comes before the mode, which works because the two are compared only after the walk.
  EXPECT_EQ(ParseCommandLine({"-P", "2323", "-d", "DOOR.SYS"}, 6).options.port, 2323);
  // A Windows board's socket handle can be any value a handle takes.
  EXPECT_EQ(ParseCommandLine({"-d", "x", "-H", "2147483647"}, 6).options.socket_fd, 2147483647);
  // One more than a 32-bit int can hold: from_chars reports it as out of range, so it is refused,
  // not wrapped.
  EXPECT_EQ(ParseCommandLine({"-d", "x", "-H", "2147483648"}, 6).action, Action::kError);
  // Here -1 is taken as the value of -H and fails the lower bound of 0.
  EXPECT_EQ(ParseCommandLine({"-d", "x", "-H", "-1"}, 6).action, Action::kError);
}

TEST(CommandLine, HelpAndVersionWinOverEverythingBefore) {
  // No mode is given, yet this is no error, because help returns before the mode is checked.
  EXPECT_EQ(ParseCommandLine({"-h"}, 6).action, Action::kHelp);
  EXPECT_EQ(ParseCommandLine({"-l", "--help"}, 5).action, Action::kHelp);
  EXPECT_EQ(ParseCommandLine({"--version"}, 6).action, Action::kVersion);
  EXPECT_EQ(VersionText("Tradewyn", "1.14", "tradewyn6", 6),
            "Tradewyn 1.14 (tradewyn6, door link revision 6)\n");
}

struct ErrorCase {
  std::vector<std::string> args;
  int revision;
  std::string says;  // part of the message
};

TEST(CommandLine, ErrorsNameTheProblem) {
  // The empty list passes through the walk and fails on the missing mode. The row with "-1" must
  // get the message about minutes, not the one about an unknown option.
  const ErrorCase cases[] = {
      {{}, 6, "-l for local play or -d PATH"},
      {{"-x"}, 6, "unknown option '-x'"},
      {{"-d"}, 6, "-d needs the path"},
      {{"-l", "-d", "x"}, 6, "one of -l and -d"},
      {{"-l", "Jane", "Doe"}, 6, "-l \"First Last\""},
      {{"-l", "-t", "soon"}, 6, "-t needs minutes"},
      {{"-l", "-t", "-1"}, 6, "-t needs minutes"},
      {{"-d", "x", "-P", "70000"}, 6, "port number from 1 to 65535"},
      {{"-d", "x", "-H", "3", "-P", "4"}, 6, "exclude each other"},
      {{"-l", "-H", "3"}, 6, "do not go with -l"},
      {{"-l", "--utf8", "--cp437"}, 6, "--utf8 and --cp437"},
      {{"-d", "x", "-H", "3"}, 5, "-H needs revision 6"},
      {{"-d", "x", "-P", "3"}, 5, "-P needs revision 6"},
      {{"-d", "x", "--utf8"}, 5, "--utf8 needs revision 6"},
  };
  for (const ErrorCase& c : cases) {
    CommandLine result = ParseCommandLine(c.args, c.revision);
    EXPECT_EQ(result.action, Action::kError) << c.says;
    EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
  }
}

TEST(CommandLine, UsageFitsEightyColumns) {
  for (int revision : {5, 6}) {
    // The program name is part of the first two lines, so a longer name counts against the limit
    // of 79.
    std::istringstream usage(UsageText("tradewyn" + std::to_string(revision), revision));
    for (std::string line; std::getline(usage, line);) EXPECT_LE(line.size(), 79u) << line;
  }
}

TEST(CommandLine, UsageOfRevision5LeavesOutRevision6Options) {
  EXPECT_EQ(UsageText("tradewyn5", 5).find("-H FD"), std::string::npos);
  EXPECT_NE(UsageText("tradewyn6", 6).find("-H FD"), std::string::npos);
  EXPECT_NE(UsageText("tradewyn6", 6).find("DOOR32.SYS"), std::string::npos);
}

}  // namespace
}  // namespace door
