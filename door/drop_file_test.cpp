// Tests of the drop-file readers on real-shaped samples of each format.
#include "door/drop_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace door {
namespace {

using Lines = std::vector<std::string>;

// 52-line DOOR.SYS as a PCBoard-style board writes it; line 14 the password.
Lines DoorSys52() {
  return {"COM1:", "38400", "8", "2", "Y", "Y", "Y", "Y", "Y", "Jane Doe",
          "Springfield, IL", "555-555-1212", "555-555-1313", "SECRET", "30", "12",
          "01/01/24", "3599", "59", "GR", "24", "Y", "ABCDEFG", "1", "01/01/99",
          "15", "X", "0", "0", "0", "9999", "01/01/70", "C:\\BBS\\", "C:\\BBS\\GEN\\",
          "Sysop Name", "JaneD", "00:05", "Y", "Y", "Y", "7", "30", "01/01/24",
          "10:00", "09:00", "32768", "0", "0", "0", "None", "0", "0"};
}
Lines DoorSys31() {
  Lines l = DoorSys52();
  l.resize(31);
  return l;
}
Lines Dorinfo() {
  return {"Harbour Lights BBS", "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0",
          "Jane", "Doe", "Springfield, IL", "1", "30", "45", "-1"};
}
// CHAIN.TXT: line 16 seconds left with decimals, line 20 baud, line 21 com port.
Lines ChainTxt() {
  // Exactly the 31 lines required, so removing any one makes the file too short.
  return {"15", "JaneD", "Jane Doe", "", "33", "F", "1000.00", "01/01/24", "80",
          "25", "30", "0", "0", "1", "1", "1800.00", "C:\\WWIV\\GFILES\\",
          "C:\\WWIV\\DATA\\", "LOG.TXT", "38400", "1", "1", "Harbour Lights",
          "Sam Sysop", "0", "0", "0", "0", "0", "8N1", "0"};
}
Lines Door32Sys() {
  return {"2", "5", "38400", "Synchronet 3.19", "15", "Jane Doe", "JaneD", "30",
          "45", "1", "3"};
}

// `line` counts from 1, as the error messages do. The sample comes in by value, so calls can be
// nested to change several lines, and at() throws for a line the sample does not have.
Lines With(Lines l, std::size_t line, std::string value) {
  l.at(line - 1) = std::move(value);
  return l;
}
Lines Upper(Lines l) {
  for (auto& s : l)
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return l;
}
Lines TrailingBlanks(Lines l) {
  for (auto& s : l) s += "  ";
  return l;
}

Lines Without(Lines l, std::size_t count) {
  // `count` must not exceed the number of lines, or the unsigned subtraction wraps round to a huge
  // size.
  l.resize(l.size() - count);
  return l;
}

class DropFileTest : public testing::Test {
 protected:
  // Ends every line with `eol`, the last one too, and replaces an earlier file of the same name.
  // Binary mode keeps the line ends as given, and the stream closes on return, so the reader sees
  // the full content.
  std::string Write(const std::string& name, const Lines& lines, const char* eol = "\r\n") {
    const std::string path = dir_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    for (const auto& l : lines) out << l << eol;
    return path;
  }

  // Must stay declared before dir_, which is initialised from it; members are built in the order
  // of declaration.
  testing_support::TempDir temp_;
  const std::string dir_ = temp_.path().string();
};

// A board names the drop file in its system's own form: on Windows with
// backslashes, as in C:\SBBS\NODE1\DOOR32.SYS.
TEST_F(DropFileTest, PathInTheSystemsOwnFormIsKnownByItsName) {
  std::filesystem::create_directory(dir_ + "/node1");
  Write("node1/door32.sys", Door32Sys());
  // make_preferred turns the separators into the system's own, so the path has backslashes on
  // Windows and stays as it is where '/' is the separator.
  const std::string path =
      (std::filesystem::path(dir_) / "node1" / "door32.sys").make_preferred().string();
  const DropFile d = ReadDropFile(path, 6);
  EXPECT_EQ(d.format, "DOOR32.SYS");
  EXPECT_EQ(d.alias, "JaneD");
}

// One row of the table below: the file to write, then each field the reader must return. `what`
// labels the row in a failure.
struct GoodCase {
  const char* what;
  std::string name;
  Lines lines;
  const char* eol;
  // Expected.
  std::string format, alias, realName;
  int minutes, seconds;
  bool ansi;
  int node;
  bool local;
  int commType, socket;
};

TEST_F(DropFileTest, ReadsEachFormat) {
  // Most rows change a line or two of a sample, so a failure points at one rule. DORINFOA.DEF, for
  // instance, must give node 10, be local through speed 0 although its port is COM1, and name the
  // caller "JANE" with no blank after it. The "-5" row must give 0 for both minutes and seconds.
  const GoodCase cases[] = {
      {"DOOR.SYS 52 lines, CRLF, lower-case name", "door.sys", DoorSys52(), "\r\n",
       "DOOR.SYS", "JaneD", "Jane Doe", 59, 3599, true, 2, false, 1, -1},
      {"DOOR.SYS 31 lines has no alias", "DOOR.SYS", DoorSys31(), "\n",
       "DOOR.SYS", "", "Jane Doe", 59, 3599, true, 2, false, 1, -1},
      {"DOOR.SYS upper-cased, local, no graphics, LF", "DOOR.SYS",
       Upper(With(With(DoorSys52(), 1, "COM0:"), 20, "ng")), "\n",
       "DOOR.SYS", "JANED", "JANE DOE", 59, 3599, false, 2, true, 0, -1},
      {"DOOR.SYS 7-bit caller, trailing blanks, extra lines",
       "Door.Sys", TrailingBlanks(With([] { Lines l = DoorSys52(); l.push_back("extra"); return l; }(), 20, "7E")),
       "\r\n", "DOOR.SYS", "JaneD", "Jane Doe", 59, 3599, false, 2, false, 1, -1},
      {"DORINFO1.DEF remote ANSI, lower-case name", "dorinfo1.def", Dorinfo(), "\r\n",
       "DORINFO", "", "Jane Doe", 45, 2700, true, 1, false, 1, -1},
      {"DORINFO3.DEF local COM0 ASCII, LF", "DORINFO3.DEF",
       With(With(Dorinfo(), 4, "COM0"), 10, "0"), "\n",
       "DORINFO", "", "Jane Doe", 45, 2700, false, 3, true, 0, -1},
      {"DORINFOA.DEF speed 0 is local, no last name, upper-cased", "DORINFOA.DEF",
       Upper(With(With(Dorinfo(), 5, "0"), 8, "")), "\r\n",
       "DORINFO", "", "JANE", 45, 2700, true, 10, true, 0, -1},
      {"DORINFO1.DEF of 12 lines, no serial-driver line", "DORINFO1.DEF",
       Without(Dorinfo(), 1), "\r\n",
       "DORINFO", "", "Jane Doe", 45, 2700, true, 1, false, 1, -1},
      {"DORINFO12.DEF graphics 2 is ANSI", "DORINFO12.DEF", With(Dorinfo(), 10, "2"), "\n",
       "DORINFO", "", "Jane Doe", 45, 2700, true, 12, false, 1, -1},
      {"CHAIN.TXT remote", "chain.txt", ChainTxt(), "\r\n",
       "CHAIN.TXT", "JaneD", "Jane Doe", 30, 1800, true, 0, false, 1, -1},
      {"CHAIN.TXT local KB, ASCII, LF, upper-cased", "CHAIN.TXT",
       Upper(With(With(With(ChainTxt(), 20, "kb"), 21, "0"), 14, "0")), "\n",
       "CHAIN.TXT", "JANED", "JANE DOE", 30, 1800, false, 0, true, 0, -1},
      {"DOOR32.SYS telnet socket, lower-case name", "door32.sys", Door32Sys(), "\r\n",
       "DOOR32.SYS", "JaneD", "Jane Doe", 45, 2700, true, 3, false, 2, 5},
      {"DOOR32.SYS telnet without socket (-1)", "DOOR32.SYS", With(Door32Sys(), 2, "-1"), "\n",
       "DOOR32.SYS", "JaneD", "Jane Doe", 45, 2700, true, 3, false, 2, -1},
      {"DOOR32.SYS local: line 2 not trusted", "DOOR32.SYS",
       With(With(Door32Sys(), 1, "0"), 10, "0"), "\n",
       "DOOR32.SYS", "JaneD", "Jane Doe", 45, 2700, false, 3, true, 0, -1},
      {"DOOR32.SYS serial: line 2 is a com port", "DOOR32.SYS", With(Door32Sys(), 1, "1"),
       "\r\n", "DOOR32.SYS", "JaneD", "Jane Doe", 45, 2700, true, 3, false, 1, -1},
      {"negative time left is none", "DOOR32.SYS", With(Door32Sys(), 9, "-5"), "\r\n",
       "DOOR32.SYS", "JaneD", "Jane Doe", 0, 0, true, 3, false, 2, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Revision 6, because the table includes DOOR32.SYS, which revision 5 refuses.
    const DropFile d = ReadDropFile(Write(c.name, c.lines, c.eol), 6);
    EXPECT_EQ(d.format, c.format);
    EXPECT_EQ(d.alias, c.alias);
    EXPECT_EQ(d.realName, c.realName);
    EXPECT_EQ(d.minutesLeft, c.minutes);
    EXPECT_EQ(d.secondsLeft, c.seconds);
    EXPECT_EQ(d.ansi, c.ansi);
    EXPECT_EQ(d.node, c.node);
    EXPECT_EQ(d.local, c.local);
    EXPECT_EQ(d.commType, c.commType);
    EXPECT_EQ(d.socketHandle, c.socket);
  }
}

// CHAIN.TXT as WWIV writes it: 37 lines, CR LF, but one line ended by a lone CR.
std::string WwivChainTxt(const std::string& baud, const std::string& port, int lone_cr_after) {
  Lines l = ChainTxt();
  l.at(19) = baud;
  l.at(20) = port;
  // Six more lines bring the sample's 31 up to 37.
  for (const char* more : {"0", "0", "0", "C:\\WWIV\\", "0", "1"}) l.push_back(more);
  std::string text;
  // n counts from 1 to match `lone_cr_after`. If a lone CR were not taken as a line end, two lines
  // would merge and everything after them would move up by one.
  for (std::size_t n = 1; n <= l.size(); ++n)
    text += l[n - 1] + (static_cast<int>(n) == lone_cr_after ? "\r" : "\r\n");
  return text;
}

TEST_F(DropFileTest, ChainTxtShapedLikeWwivsTakesLocalFromLineTwenty) {
  struct Case {
    const char* what;
    const char* baud;  // line 20
    const char* port;  // line 21
    int lone_cr_after;
    bool local;
  } cases[] = {
      {"telnet call", "38400", "1", 16, false},
      {"telnet call, com port 0", "38400", "0", 30, false},
      {"local, KB", "KB", "0", 16, true},
      {"local, lone CR on line 20 itself", "KB", "0", 20, true},
      {"local, lone CR on the last line", "kb", "0", 37, true},
      {"remote, lone CR before the name", "2400", "2", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ + "/CHAIN.TXT";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is read.
    std::ofstream(path, std::ios::binary) << WwivChainTxt(c.baud, c.port, c.lone_cr_after);
    const DropFile d = ReadDropFile(path, 6);
    EXPECT_EQ(d.local, c.local);
    EXPECT_EQ(d.commType, c.local ? 0 : 1);
    EXPECT_EQ(d.alias, "JaneD");
    EXPECT_EQ(d.realName, "Jane Doe");
    EXPECT_TRUE(d.ansi);
    EXPECT_EQ(d.secondsLeft, 1800);
  }
}

TEST_F(DropFileTest, RevisionFiveReadsTheOlderFormats) {
  // Only acceptance is checked here; the refusal of DOOR32.SYS in revision 5 is a row in the table
  // of bad files.
  EXPECT_EQ(ReadDropFile(Write("DOOR.SYS", DoorSys52()), 5).format, "DOOR.SYS");
  EXPECT_EQ(ReadDropFile(Write("DORINFO1.DEF", Dorinfo()), 5).format, "DORINFO");
  EXPECT_EQ(ReadDropFile(Write("CHAIN.TXT", ChainTxt()), 5).format, "CHAIN.TXT");
}

enum class Make { kFile, kMissing, kDirectory };

// The message is compared in full, so any change to its wording in the reader must be made here as
// well. `make` comes last with a default, so rows that write an ordinary file can leave it out.
struct BadCase {
  const char* what;
  std::string name;
  Lines lines;
  int revision;
  std::string message;  // the whole message, with "@" for the file's path
  Make make = Make::kFile;
};

TEST_F(DropFileTest, RefusesMissingUnknownAndMalformedFiles) {
  // Each malformed row damages a single line, so the reader passes the earlier checks and stops at
  // the intended one. The control-byte row expects ESC shown as '?' and the rest kept: "?[2J". The
  // last row gives 80 letters and expects 30 of them followed by "...".
  const BadCase cases[] = {
      {"missing file", "door.sys", {}, 6,
       "@: cannot open the drop file (No such file or directory)", Make::kMissing},
      {"a directory", "DOOR.SYS", {}, 6, "@: not a drop file (not a regular file)",
       Make::kDirectory},
      {"unknown name", "user.dat", DoorSys52(), 6,
       "@: not a drop file name this door knows; expected DOOR.SYS, DOOR32.SYS, "
       "DORINFOn.DEF or CHAIN.TXT"},
      {"unknown name in revision 5", "DORINFO.DEF", Dorinfo(), 5,
       "@: not a drop file name this door knows; expected DOOR.SYS, DORINFOn.DEF or CHAIN.TXT"},
      {"DOOR32.SYS in revision 5", "door32.sys", Door32Sys(), 5,
       "@: DOOR32.SYS needs tradewyn6; use tradewyn6, or have the board write DOOR.SYS, "
       "DORINFO1.DEF or CHAIN.TXT"},
      {"empty DOOR.SYS", "DOOR.SYS", {}, 6, "@: expected at least 31 lines (DOOR.SYS), found 0"},
      {"DOOR.SYS 30 lines", "DOOR.SYS", Without(DoorSys31(), 1), 6,
       "@: expected at least 31 lines (DOOR.SYS), found 30"},
      {"DOOR.SYS minutes not a number", "door.sys", With(DoorSys52(), 19, "abc"), 6,
       "@ line 19: expected minutes left (a number), found \"abc\""},
      {"DOOR.SYS seconds empty", "DOOR.SYS", With(DoorSys52(), 18, ""), 6,
       "@ line 18: expected seconds left (a number), found an empty line"},
      {"DOOR.SYS bad com port", "DOOR.SYS", With(DoorSys52(), 1, "modem"), 6,
       "@ line 1: expected com port (e.g. COM1:), found \"modem\""},
      {"DOOR.SYS bad graphics", "DOOR.SYS", With(DoorSys52(), 20, "XX"), 6,
       "@ line 20: expected graphics mode (GR, NG or 7E), found \"XX\""},
      {"DOOR.SYS node with control bytes", "DOOR.SYS", With(DoorSys52(), 4, "\x1b[2J"), 6,
       "@ line 4: expected node number (a number), found \"?[2J\""},
      {"DORINFO 11 lines", "DORINFO1.DEF", Without(Dorinfo(), 2), 6,
       "@: expected at least 12 lines (DORINFO), found 11"},
      {"DORINFO minutes in words", "DORINFO1.DEF", With(Dorinfo(), 12, "sixty"), 6,
       "@ line 12: expected minutes left (a number), found \"sixty\""},
      {"DORINFO graphics not a number", "DORINFO1.DEF", With(Dorinfo(), 10, "ANSI"), 6,
       "@ line 10: expected graphics (0 for ASCII) (a number), found \"ANSI\""},
      {"CHAIN.TXT 30 lines", "CHAIN.TXT", Without(ChainTxt(), 1), 6,
       "@: expected at least 31 lines (CHAIN.TXT), found 30"},
      {"CHAIN.TXT seconds not a number", "CHAIN.TXT", With(ChainTxt(), 16, "lots"), 6,
       "@ line 16: expected seconds left (a number), found \"lots\""},
      {"CHAIN.TXT bad baud", "CHAIN.TXT", With(ChainTxt(), 20, "FAST"), 6,
       "@ line 20: expected baud rate (a number) or KB, found \"FAST\""},
      {"DOOR32.SYS 10 lines", "DOOR32.SYS", Without(Door32Sys(), 1), 6,
       "@: expected at least 11 lines (DOOR32.SYS), found 10"},
      {"DOOR32.SYS comm type 7", "DOOR32.SYS", With(Door32Sys(), 1, "7"), 6,
       "@ line 1: expected comm type (0 local, 1 serial or 2 telnet), found \"7\""},
      {"DOOR32.SYS socket not a number", "DOOR32.SYS", With(Door32Sys(), 2, "sock"), 6,
       "@ line 2: expected socket handle (a number), found \"sock\""},
      {"DOOR32.SYS long bad node cut short", "DOOR32.SYS",
       With(Door32Sys(), 11, std::string(80, 'n')), 6,
       "@ line 11: expected node number (a number), found \"" + std::string(30, 'n') + "...\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // For kMissing nothing is created at this path, so the reader meets a file that is not there.
    std::string path = dir_ + "/" + c.name;
    if (c.make == Make::kFile) path = Write(c.name, c.lines);
    if (c.make == Make::kDirectory) {
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }
    std::string expected = c.message;
    // Only the first '@' is replaced, so a message may hold just one, and it must hold one because
    // find's result is not checked.
    expected.replace(expected.find('@'), 1, path);
    try {
      ReadDropFile(path, c.revision);
      // Reached only if the reader returned. ADD_FAILURE records the failure and lets the
      // remaining rows run.
      ADD_FAILURE() << "accepted";
    } catch (const DropFileError& e) {
      // One side is a std::string, so this compares the text and not the pointers.
      EXPECT_EQ(e.what(), expected);
    }
    // Clears the way for the next row: the directory row leaves a directory called DOOR.SYS, and
    // the later rows must write a file of that name. For the missing file there is nothing to
    // remove, which is not an error.
    std::filesystem::remove_all(path);
  }
}

TEST_F(DropFileTest, MessagesNeverQuoteThePasswordLine) {
  // Whatever line is damaged, the password on line 14 stays out of the message.
  for (int line = 1; line <= 31; ++line) {
    const Lines lines = With(DoorSys52(), static_cast<std::size_t>(line), "");
    try {
      ReadDropFile(Write("DOOR.SYS", lines), 6);
    } catch (const DropFileError& e) {
      EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
    }
  }
}

TEST_F(DropFileTest, DamagedFilesGiveOneCleanLineOrAResult) {
  // Random damage to each sample: the reader returns or throws DropFileError
  // with one line of plain ASCII, and never crashes.
  std::mt19937 rng(5);
  // The third word of the check is the format: each sample keeps a valid name, so the damage
  // always reaches that format's own reader.
  const std::pair<const char*, Lines> samples[] = {
      {"DOOR.SYS", DoorSys52()}, {"DORINFO1.DEF", Dorinfo()},
      {"CHAIN.TXT", ChainTxt()}, {"DOOR32.SYS", Door32Sys()}};
  for (const auto& [name, lines] : samples) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    for (int round = 0; round < 300; ++round) {
      std::string damaged = text;
      // One to six changes a round. The generator has a fixed seed and is used with % instead of a
      // library distribution, whose results may differ between implementations, so a failing round
      // comes back the same on the next run.
      const int hits = 1 + static_cast<int>(rng() % 6);
      for (int h = 0; h < hits; ++h) {
        // Needs a text that is not empty, since a remainder by zero is undefined; the check at the
        // end of the loop body keeps it so.
        const std::size_t at = rng() % damaged.size();
        switch (rng() % 3) {
          case 0: damaged[at] = static_cast<char>(rng() % 256); break;
          // Removes 1 to 20 bytes. erase stops at the end of the text, so a count that reaches
          // beyond it is fine. Losing a line end joins two lines and shifts all that follow.
          case 1: damaged.erase(at, 1 + rng() % 20); break;
          default: damaged.insert(at, 1, static_cast<char>(rng() % 256)); break;
        }
        if (damaged.empty()) damaged = "\n";
      }
      const std::string path = dir_ + "/" + name;
      std::ofstream(path, std::ios::binary) << damaged;
      try {
        const DropFile d = ReadDropFile(path, 6);
        // Damage may leave a minus sign or a very large number in a time field. Neither may come
        // out negative, which tests the floor at 0 and the cap in the minutes-to-seconds step.
        EXPECT_GE(d.minutesLeft, 0);
        EXPECT_GE(d.secondsLeft, 0);
      } catch (const DropFileError& e) {
        for (const char c : std::string(e.what())) {
          // A line break is below 0x20, so this also proves the message is a single line. It
          // covers the path in the message too, so the temporary directory's name must be plain
          // ASCII.
          ASSERT_TRUE(c >= 0x20 && c < 0x7F) << e.what();
        }
      }
    }
  }
}

TEST(PlayerName, AliasFirstUnlessEmptyOrRealNameAsked) {
  // The last two rows mark the border: blanks and a tab clean away to nothing, so the real name is
  // used, while an alias with an ESC byte still counts as a name and comes back raw, ESC included.
  struct Case {
    const char* alias;
    const char* real;
    bool use_real;
    const char* expected;
  } cases[] = {
      {"JaneD", "Jane Doe", false, "JaneD"},
      {"JaneD", "Jane Doe", true, "Jane Doe"},
      {"", "Jane Doe", false, "Jane Doe"},
      {" \t ", "Jane Doe", false, "Jane Doe"},  // nothing left once cleaned
      {"\x1b[0m", "Jane Doe", false, "\x1b[0m"},  // shown as "?[0m", a name of its own
  };
  for (const auto& c : cases) {
    DropFile d;
    d.alias = c.alias;
    d.realName = c.real;
    EXPECT_EQ(PlayerName(d, c.use_real), c.expected) << c.alias << " " << c.use_real;
  }
}

}  // namespace
}  // namespace door
