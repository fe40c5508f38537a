// Tests of the data file readers and writers: layouts, the two reading
// rules, short and damaged files, and writes that fail or are cut short.
#include "data/data_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/file_change.h"
#include "data/file_error.h"
#include "tests/support/commit_file.h"
#include "tests/support/temp_dir.h"

namespace data {
namespace {

using testing_support::CommitFile;
using testing_support::TempDir;

// Fields as the game holds them: loaded ones without a leading blank,
// computed ones with it, a name with blanks inside and at the end.
StockTable SampleStocks() {
  // The number goes into the first two fields only, so a row stored in the wrong place shows up
  // there while the other eleven fields are alike in all rows.
  StockTable stocks;
  for (int s = 1; s <= kStockCount; ++s) {
    const std::string n = std::to_string(s);
    stocks[s - 1] = {"Acme  Works " + n + " ", "AW" + n, "10000", " 2500", "75.5", " 12.25",
                     " .5",   "-.125",   " 52.34", "51.84", "50", "49.5", "49"};
  }
  return stocks;
}

// What field reading gives back: the leading blanks are gone.
StockTable WithoutLeadingBlanks(StockTable stocks) {
  // A field of blanks alone becomes empty too: find_first_not_of gives npos and the erase then
  // takes the whole string, which matches field reading. The table is passed by value, so the
  // caller's copy keeps its blanks.
  for (Stock& stock : stocks)
    for (std::string* field : stock.Fields()) field->erase(0, field->find_first_not_of(' '));
  return stocks;
}

// A fatal assertion leaves only this helper, at the first field that differs; the calling test
// runs on. The message counts stocks and fields from 1.
void ExpectSameStocks(const StockTable& a, const StockTable& b) {
  for (int s = 0; s < kStockCount; ++s)
    for (int f = 0; f < kStockFields; ++f)
      ASSERT_EQ(*a[s].Fields()[f], *b[s].Fields()[f]) << "stock " << s + 1 << " field " << f + 1;
}

// Three named fields and fifteen holdings make the 18 fields of a row. Only the third holding
// differs from "0", so a shift by one place in writing or reading is noticed.
Player SamplePlayer(const std::string& name) {
  Player player;
  player.playerName = name;
  player.cash = " 12345.67";
  player.lastCallDate = "03-14-2024";
  player.holdings.fill("0");
  player.holdings[2] = "25";
  return player;
}

// The nine lines given here plus kArchiveLines must come to as many as Lines() hands out, since
// the loop at the end indexes by that count. The first three archive lines are empty, because line
// reading has to keep an empty line as an item where field reading would skip it.
DayFile SampleDay() {
  DayFile day;
  std::vector<std::string> lines = {
      "03-14-2024", "Acme Works splits two for one, shares doubled", " 52.5", " 51", "50.25",
      " 50", " 49", " 3", "10000"};
  // The date is built with one digit after "03-0", so k = 3 gives "03-03-2024---  story, with
  // commas"; the commas must survive line reading.
  for (int k = 0; k < kArchiveLines; ++k)
    lines.push_back(k < 3 ? "" : "03-0" + std::to_string(k) + "-2024---  story, with commas");
  int n = 0;
  for (std::string* line : day.Lines()) *line = lines[n++];
  return day;
}

std::vector<std::string> LinesOf(const DayFile& day) {
  std::vector<std::string> lines;
  for (const std::string* line : day.Lines()) lines.push_back(*line);
  return lines;
}

// The separator goes between items only: "a" and "b" with "," give "a,b". Callers that want a
// final line end add it themselves.
std::string Joined(const std::vector<std::string>& items, const std::string& separator) {
  std::string out;
  for (std::size_t k = 0; k < items.size(); ++k) out += (k ? separator : "") + items[k];
  return out;
}

// Lists the current folder, subfolders included, so a TempDir must be alive in the test that calls
// it. The set makes the result independent of directory order.
std::set<std::string> FolderEntries() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.insert(entry.path().filename().string());
  return names;
}

// Runs `step` and returns the failure it raised.
FileError FailureOf(const std::function<void()>& step) {
  // Only FileError is caught; another exception passes through and fails the test by itself.
  try {
    step();
  } catch (const FileError& failure) {
    return failure;
  }
  // The function has to return a value, so it records a non-fatal failure and hands back a
  // placeholder. The test is already marked failed, even if its next check happens to expect
  // kBadContent.
  ADD_FAILURE() << "no failure raised";
  return FileError(FileProblem::kBadContent, "");
}

TEST(StockFile, WritesFifteenCommaLinesAndReadsThemBack) {
  TempDir dir;
  CommitFile(kStockFile, StockFileText(SampleStocks()));
  const std::string text = dir.Read(kStockFile);
  // The writer stores values as held: the blank at the end of the name and the leading blanks of
  // computed fields are all in the file. They are lost only on reading.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "Acme  Works 1 ,AW1,10000, 2500,75.5, 12.25, .5,-.125, 52.34,51.84,50,49.5,49\r\n");
  // Equal counts of both characters show that the rows end in CR LF and that no stray line end was
  // added.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kStockCount);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), kStockCount);
  ExpectSameStocks(ReadStockFile(), WithoutLeadingBlanks(SampleStocks()));
}

// To field reading a comma and a line end mean the same, so how the 195 fields are spread over
// lines must not matter.
TEST(StockFile, FieldsSpreadOverLinesReadAlike) {
  TempDir dir;
  std::vector<std::string> fields;
  for (const Stock& stock : WithoutLeadingBlanks(SampleStocks()))
    for (const std::string* field : stock.Fields()) fields.push_back(*field);
  // The fixed seed scatters the fields the same way on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string scattered;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    scattered += std::string(rng() % 3, ' ') + fields[k];
    // The last choice puts blank lines and blanks before the next field; they are skipped and must
    // not count as empty fields.
    const char* ends[] = {",", ",", "\r\n", "\n", "\r", "\r\n\r\n  \n"};
    scattered += ends[rng() % 6];
  }
  // The three joined layouts have no separator after the last field, so the end of the file must
  // end that field.
  const std::string layouts[] = {Joined(fields, "\n"), Joined(fields, ","),
                                 Joined(fields, "\r"), scattered};
  for (const std::string& layout : layouts) {
    dir.Write(kStockFile, layout);
    ExpectSameStocks(ReadStockFile(), WithoutLeadingBlanks(SampleStocks()));
  }
}

TEST(PlayerFile, WritesTheCountThenOneRowPerPlayer) {
  TempDir dir;
  PlayerTable players;
  players.rows = {SamplePlayer("Jane Doe"), SamplePlayer("Al"), SamplePlayer("Bo Li")};
  players.playerCount = 3;
  CommitFile(kPlayerFile, PlayerFileText(players));
  const std::string text = dir.Read(kPlayerFile);
  // Cutting at "Al," leaves the count line and the whole first row. The count has a blank on both
  // sides, and 25 stands as the third of the fifteen holdings.
  EXPECT_EQ(text.substr(0, text.find("Al,")),
            " 3 \r\nJane Doe, 12345.67,03-14-2024,0,0,25,0,0,0,0,0,0,0,0,0,0,0,0\r\n");
  const PlayerTable back = ReadPlayerFile();
  // These are fatal checks because the lines below index into the rows.
  ASSERT_EQ(back.playerCount, 3);
  ASSERT_EQ(back.rows.size(), 3u);
  EXPECT_EQ(back.rows[1].playerName, "Al");
  EXPECT_EQ(back.rows[2].cash, "12345.67");
  EXPECT_EQ(back.rows[2].lastCallDate, "03-14-2024");
  EXPECT_EQ(back.rows[0].holdings[2], "25");
}

TEST(PlayerFile, NewGameHoldsNoPlayers) {
  TempDir dir;
  // Blanks at the end of a field stay, so the count can arrive as "0 " and must still be taken as
  // 0. The first text also has no line end at all.
  for (const char* text : {"0", "0\r\n", " 0 \r\n", "0 \n"}) {
    dir.Write(kPlayerFile, text);
    const PlayerTable players = ReadPlayerFile();
    EXPECT_EQ(players.playerCount, 0) << text;
    EXPECT_TRUE(players.rows.empty());
  }
}

TEST(PlayerFile, CountThatIsNoWholeNumberFromZeroTo100IsRefused) {
  TempDir dir;
  // Three complete rows follow the count, so a count wrongly taken as 2 or 3 would read without
  // error and the test would notice, instead of being masked by a file that ends early.
  std::string row = ",1000,01-01-2024";
  for (int s = 0; s < kStockCount; ++s) row += ",0";
  std::string rows;
  for (int r = 0; r < 3; ++r) rows += "P" + std::to_string(r) + row + "\r\n";
  // The sixth kind of text, "1e3", is a number but comes to 1000. The one before it puts a UTF-8
  // byte order mark ahead of a valid count; its literal is split because "\xBF2" would be read as
  // a single hex escape.
  for (const char* count : {"-1", "101", "2.5", "abc", "\xEF\xBB\xBF" "2", "1e3"}) {
    dir.Write(kPlayerFile, std::string(count) + " \r\n" + rows);
    const FileError failure = FailureOf([] { ReadPlayerFile(); });
    EXPECT_EQ(failure.problem(), FileProblem::kBadContent) << count;
    // The file has a blank after the count, but the message quotes the count without it.
    EXPECT_NE(std::string(failure.what()).find("trduser.dat: player count \"" + std::string(count) +
                                                "\" is not a whole number from 0 to 100"),
              std::string::npos)
        << failure.what();
  }
}

TEST(PlayerFile, NeverWritesMoreThan100Players) {
  TempDir dir;
  PlayerTable players;
  for (int r = 1; r <= kMaxPlayers + 1; ++r)
    players.rows.push_back(SamplePlayer("P " + std::to_string(r)));
  // Both the count and the rows held are 101, so neither of them limits the output and only the
  // cap of 100 can.
  players.playerCount = kMaxPlayers + 1;
  CommitFile(kPlayerFile, PlayerFileText(players));
  const PlayerTable back = ReadPlayerFile();
  EXPECT_EQ(back.playerCount, kMaxPlayers);
  // The last name shows that the first hundred rows were kept and the 101st dropped.
  EXPECT_EQ(back.rows.back().playerName, "P 100");
  EXPECT_EQ(dir.Read(kPlayerFile).substr(0, 6), " 100 \r");

  // A count above the rows held writes only the rows there are.
  players.rows.resize(2);
  // playerCount is still 101 here. The count written must be the 2 rows really written, or the
  // reader would ask for more rows and find the file ending early.
  CommitFile(kPlayerFile, PlayerFileText(players));
  EXPECT_EQ(ReadPlayerFile().rows.size(), 2u);
}

// A row whose last field is empty was written as "...,0," and a line end,
// which field reading does not end there: the next call found the file
// incomplete. Now such a field gets its own comma and reads back empty.
TEST(DataFiles, EmptyLastFieldReadsBackAsWritten) {
  TempDir dir;
  // Fourteen zeros are added here. The ",," that follows starts the fifteenth holding and ends it
  // at once, so it reads as empty.
  std::string row = "Jane Doe,1000,01-01-2024";
  for (int s = 1; s < kStockCount; ++s) row += ",0";
  dir.Write(kPlayerFile, "1\r\n" + row + ",,\r\n");  // as a sysop's edit can leave it
  PlayerTable players = ReadPlayerFile();
  ASSERT_EQ(players.rows[0].holdings[14], "");
  CommitFile(kPlayerFile, PlayerFileText(players));
  EXPECT_EQ(dir.Read(kPlayerFile), " 1 \r\n" + row + ",,\r\n");
  players = ReadPlayerFile();
  EXPECT_EQ(players.rows[0].holdings[14], "");

  // Blanks alone vanish the same way; rows after them keep their places.
  players.rows.push_back(players.rows[0]);
  players.rows[1].playerName = "Al";
  // Field reading skips both blanks and then meets the extra comma, so the value comes back as ""
  // and not as two blanks.
  players.rows[0].holdings[14] = "  ";
  players.playerCount = 2;
  CommitFile(kPlayerFile, PlayerFileText(players));
  players = ReadPlayerFile();
  EXPECT_EQ(players.rows[0].holdings[14], "");
  // Without the extra comma, the line end would be skipped and "Al" taken as the first player's
  // fifteenth holding, moving all later fields by one.
  EXPECT_EQ(players.rows[1].playerName, "Al");

  StockTable stocks = WithoutLeadingBlanks(SampleStocks());
  // An empty end of the first row could swallow the second row's name; an empty end of the last
  // row, set next, could leave the file one field short.
  stocks[0].price4DaysAgo = "";
  stocks[14].price4DaysAgo = "";
  CommitFile(kStockFile, StockFileText(stocks));
  ExpectSameStocks(ReadStockFile(), stocks);
}

TEST(DayFile, LinesAreKeptWhole) {
  TempDir dir;
  CommitFile(kDayFile, DayFileText(SampleDay()));
  const std::vector<std::string> lines = LinesOf(SampleDay());
  // The last line gets its CR LF as well, so the file is compared byte for byte.
  EXPECT_EQ(dir.Read(kDayFile), Joined(lines, "\r\n") + "\r\n");
  const DayFile back = ReadDayFile();
  for (int n = 0; n < kDayFileLines; ++n) EXPECT_EQ(*back.Lines()[n], lines[n]) << "line " << n + 1;
  // Line reading keeps the leading blank that field reading would drop.
  EXPECT_EQ(back.indexToday, " 52.5");
}

TEST(DayFile, LineEndsOfEachKindReadAlike) {
  TempDir dir;
  const std::vector<std::string> lines = LinesOf(SampleDay());
  for (const std::string end : {"\r\n", "\n", "\r"}) {
    // The file is tried with and without a line end after its last line; both must give nineteen
    // lines. The three empty archive lines also show that neighbouring line ends are not merged,
    // whichever kind is used.
    for (const std::string& last : {end, std::string()}) {
      dir.Write(kDayFile, Joined(lines, end) + last);
      const DayFile back = ReadDayFile();
      for (int n = 0; n < kDayFileLines; ++n) ASSERT_EQ(*back.Lines()[n], lines[n]) << n + 1;
    }
  }
}

TEST(NewsFile, StoryLineIsReadWholeThenTwoFields) {
  TempDir dir;
  std::string text;
  // The stock number is k % 16, so story 90 has 10 (90 - 5 x 16). Each story starts with blanks
  // and holds commas, which only line reading keeps.
  for (int k = 1; k <= kNewsStories; ++k)
    text += "  Story " + std::to_string(k) + ", with, commas\r\n" + std::to_string(k % 16) +
            ", -1.5\r\n";
  dir.Write(kNewsFile, text);
  const NewsTable news = ReadNewsFile();
  EXPECT_EQ(news[0].storyText, "  Story 1, with, commas");
  // The reader changes rules within a story. The field before a new story must consume its whole
  // CR LF, since a leftover LF would make the next story line empty.
  EXPECT_EQ(news[0].storyStock, "1");
  EXPECT_EQ(news[0].storyChange, "-1.5");
  EXPECT_EQ(news[89].storyText, "  Story 90, with, commas");
  EXPECT_EQ(news[89].storyStock, "10");
}

TEST(DataFiles, ShortFilesFailOnTheReadPastTheEnd) {
  std::string player_row = "Jane Doe,1000,01-01-2024";
  for (int s = 0; s < kStockCount; ++s) player_row += ",0";
  std::string stocks;
  // The loop stops one short and gives 194 of the 15 x 13 = 195 fields.
  for (int f = 1; f < kStockCount * kStockFields; ++f) stocks += "1,";
  std::string day;
  // Eighteen lines, the odd ones empty; the empty ones must be counted as lines read.
  for (int n = 1; n < kDayFileLines; ++n) day += n % 2 ? "\r\n" : "line\r\n";
  std::string news;
  // 89 stories of three items make 267. The last case adds a story line and one field, which gives
  // 269 of 270.
  for (int k = 1; k < kNewsStories; ++k) news += "Story\r\n3,1\r\n";
  // The player totals include the count itself. A count of 2 needs 1 + 2 x 18 = 37 fields, and one
  // row supplies 19. An empty file cannot tell its players, so only the one count field is
  // expected.
  struct Case {
    const char* file;
    std::string text;
    std::function<void()> read;
    const char* says;
  } cases[] = {
      {kStockFile, "", [] { ReadStockFile(); }, "ends after 0 of 195 fields"},
      {kStockFile, stocks, [] { ReadStockFile(); }, "ends after 194 of 195 fields"},
      {kPlayerFile, "", [] { ReadPlayerFile(); }, "ends after 0 of 1 fields"},
      {kPlayerFile, " 2 \r\n" + player_row + "\r\n", [] { ReadPlayerFile(); },
       "ends after 19 of 37 fields"},
      {kPlayerFile, "1\r\n" + player_row.substr(0, player_row.rfind(',')), [] { ReadPlayerFile(); },
       "ends after 18 of 19 fields"},
      {kDayFile, day, [] { ReadDayFile(); }, "ends after 18 of 19 lines"},
      {kNewsFile, news, [] { ReadNewsFile(); }, "ends after 267 of 270 lines and fields"},
      {kNewsFile, news + "Story\r\n3\r\n", [] { ReadNewsFile(); }, "ends after 269 of 270"},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps the previous case's file out of reach.
    TempDir dir;
    dir.Write(c.file, c.text);
    const FileError failure = FailureOf(c.read);
    EXPECT_EQ(failure.problem(), FileProblem::kEndsEarly) << c.file;
    // rfind with position 0 tests whether the message starts with this text.
    EXPECT_EQ(std::string(failure.what()).rfind(std::string(c.file) + ": " + c.says, 0), 0u)
        << failure.what();
  }
}

TEST(DataFiles, MissingFileIsFileNotFound) {
  TempDir dir;
  const std::pair<const char*, std::function<void()>> readers[] = {
      {kStockFile, [] { ReadStockFile(); }},
      {kPlayerFile, [] { ReadPlayerFile(); }},
      {kDayFile, [] { ReadDayFile(); }},
      {kNewsFile, [] { ReadNewsFile(); }},
  };
  for (const auto& [file, read] : readers) {
    const FileError failure = FailureOf(read);
    EXPECT_EQ(failure.problem(), FileProblem::kMissing);
    EXPECT_EQ(std::string(failure.what()).rfind(std::string(file) + ": not found", 0), 0u);
  }
  // A failed read must not create the file it looked for, nor anything else.
  EXPECT_TRUE(FolderEntries().empty());
}

TEST(DataFiles, DosEndOfFileMarkEndsTheText) {
  TempDir dir;
  dir.Write(kPlayerFile, "0\r\n\x1a\x1a");
  EXPECT_EQ(ReadPlayerFile().playerCount, 0);
  std::string day;
  for (int n = 1; n <= kDayFileLines; ++n) day += "line " + std::to_string(n) + "\r\n";
  dir.Write(kDayFile, day.substr(0, day.size() - 2) + "\x1a");
  EXPECT_EQ(ReadDayFile().newsArchive.back(), "line 19");
}

// A file that could never end, or far beyond any world, is refused before
// it is read, with one line that names it.
TEST(DataFiles, FileThatIsNoPlainFileOrTooLargeIsRefused) {
  // Opening a pipe without a writer can block and /dev/zero never ends, so a reader that opened
  // these before checking would hang the test rather than fail it. The link is judged by what it
  // points to.
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* says;
  } cases[] = {
      {"folder", [] { std::filesystem::create_directory(kStockFile); },
       "is a folder, not a plain file"},
      {"link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", kStockFile); },
       "is a device, not a plain file"},
      {"named pipe", [] { ASSERT_EQ(mkfifo(kStockFile, 0644), 0); },
       "is a named pipe, not a plain file"},
      {"over 1 MiB", [] {
         std::filesystem::path path(kStockFile);
         { std::ofstream(path) << "x,"; }
         // Growing the file fills it with NUL bytes, which are refused too; getting the size
         // message shows that the size is looked at first. (1 << 20) + 1 is the 1048577 in the
         // message.
         std::filesystem::resize_file(path, (1u << 20) + 1);
       }, "is 1048577 bytes, larger than the game's files can be (at most 1 MiB)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make();
    // The reader and the separate check must refuse with the same problem and wording.
    for (const auto& read : {std::function<void()>([] { ReadStockFile(); }),
                             std::function<void()>([] { CheckDataFile(kStockFile); })}) {
      const FileError failure = FailureOf(read);
      const std::string line = failure.what();
      EXPECT_EQ(failure.problem(), FileProblem::kBadContent) << c.what;
      EXPECT_EQ(line.rfind(std::string("stock.dat: ") + c.says, 0), 0u) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
  }
  TempDir dir;
  CheckDataFile(kStockFile);  // missing: left to the reader
  // One field is no complete stock file, but the check looks only at the kind and size of the file
  // and so accepts it.
  dir.Write(kStockFile, "x");
  CheckDataFile(kStockFile);
}

TEST(DataFiles, NulByteIsRefusedWithItsLine) {
  TempDir dir;
  std::string day;
  for (int n = 1; n <= kDayFileLines; ++n) day += "line " + std::to_string(n) + "\r\n";
  day[day.find("line 3") + 2] = '\0';
  dir.Write(kDayFile, day);
  const FileError failure = FailureOf([] { ReadDayFile(); });
  EXPECT_EQ(failure.problem(), FileProblem::kBadContent);
  EXPECT_EQ(std::string(failure.what()).rfind("dayfile.dat: holds a NUL byte on line 3;", 0), 0u)
      << failure.what();
  // After the end-of-file mark nothing counts.
  dir.Write(kPlayerFile, std::string("0\r\n\x1a\0\0", 6));
  EXPECT_EQ(ReadPlayerFile().playerCount, 0);
}

// ---- Writes that fail leave the old file as it was and nothing beside it.

class FailedWrite : public testing::Test {
 protected:
  // Each test starts from one successful write, whose bytes are kept for comparison. That write
  // also leaves kCommitRecord in the folder, which is why the record is expected beside the stock
  // file later.
  void SetUp() override {
    CommitFile(kStockFile, StockFileText(SampleStocks()));
    old_ = dir_.Read(kStockFile);
  }
  // Checks three things: the old bytes are unchanged, no temporary or new file is left over, and
  // no change is waiting that a later recovery would carry out.
  void ExpectOldFileAlone() {
    EXPECT_EQ(dir_.Read(kStockFile), old_);
    EXPECT_EQ(FolderEntries(), (std::set<std::string>{kStockFile, kCommitRecord}));
    EXPECT_FALSE(ChangeWaiting());
  }
  // Differs from the file on disk in one price of the last stock, so old and new content can be
  // told apart.
  StockTable Changed() {
    StockTable stocks = SampleStocks();
    stocks[14].price = " 99.5";
    return stocks;
  }

  TempDir dir_;
  std::string old_;
};

TEST_F(FailedWrite, FolderThatDoesNotExist) {
  const FileError failure =
      FailureOf([&] { CommitFile("gone/stock.dat", StockFileText(Changed(), "gone/stock.dat")); });
  EXPECT_EQ(failure.problem(), FileProblem::kCannotWrite);
  // The path is passed to the text producer and the writer alike, and the message must name it as
  // given, folder included.
  EXPECT_EQ(std::string(failure.what()).rfind("could not write gone/stock.dat: ", 0), 0u);
  ExpectOldFileAlone();
}

TEST_F(FailedWrite, TargetThatIsAFolder) {
  std::filesystem::create_directory("news.dat");
  const FileError failure =
      FailureOf([&] { CommitFile("news.dat", DayFileText(SampleDay(), "news.dat")); });
  EXPECT_EQ(failure.problem(), FileProblem::kCannotWrite);
  EXPECT_TRUE(std::filesystem::is_empty("news.dat"));
  // The folder was made by the test itself and must go before the listing is compared.
  std::filesystem::remove("news.dat");
  ExpectOldFileAlone();
}

// The disk fills up halfway through: the file size limit stops the write
// after its first 512 bytes.
TEST_F(FailedWrite, WriteCutShortHalfway) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit sends SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write call fails with an error that the writer can report.
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // The new text is more than 1100 bytes, so the write cannot finish. Only the soft limit is
  // lowered, because an unprivileged process could not raise the hard one again.
  small.rlim_cur = 512;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit and the signal handler are restored. A
  // fatal assertion in between would leave them set for the tests that follow.
  std::optional<FileProblem> problem;
  try {
    CommitFile(kStockFile, StockFileText(Changed()));
  } catch (const FileError& failure) {
    problem = failure.problem();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(problem, FileProblem::kCannotWrite);
  ExpectOldFileAlone();
}

TEST_F(FailedWrite, ValueHoldingACommaIsNeverWritten) {
  StockTable stocks = Changed();
  // Index 4 and the first field give the "stock 5 field 1" looked for in the message.
  stocks[4].companyName = "Smith, Jones";
  const FileError failure = FailureOf([&] { CommitFile(kStockFile, StockFileText(stocks)); });
  EXPECT_EQ(failure.problem(), FileProblem::kCannotWrite);
  EXPECT_NE(std::string(failure.what()).find("stock 5 field 1"), std::string::npos);
  ExpectOldFileAlone();

  PlayerTable players{1, {SamplePlayer("Smith, Jr")}};
  EXPECT_EQ(FailureOf([&] { CommitFile(kPlayerFile, PlayerFileText(players)); }).problem(),
            FileProblem::kCannotWrite);
  DayFile day = SampleDay();
  // A day file line may hold commas, but a line end inside it would read back as two lines and
  // push the rest down.
  day.topStory = "two\r\nlines";
  EXPECT_EQ(FailureOf([&] { CommitFile(kDayFile, DayFileText(day)); }).problem(),
            FileProblem::kCannotWrite);
  // Also shows that the refused player and day files were not created.
  ExpectOldFileAlone();
}

TEST_F(FailedWrite, SucceedingWriteKeepsThePermissionBits) {
  // 0640 differs from the 0644 a new file commonly gets, so bits lost through replacing the file
  // would show.
  ASSERT_EQ(chmod(kStockFile, 0640), 0);
  CommitFile(kStockFile, StockFileText(Changed()));
  struct stat after {};
  ASSERT_EQ(stat(kStockFile, &after), 0);
  // The mask removes the file type and leaves the permission bits.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadStockFile()[14].price, "99.5");
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{kStockFile, kCommitRecord}));
}

// A run killed at any moment of a write leaves either the old file or the
// new one, never a mix, once recovery has run (as every reader runs it
// first).
TEST_F(FailedWrite, KilledWriterLeavesOldOrNewFile) {
  // Writing the changed table to a second file gives the exact bytes of the new state to compare
  // with.
  CommitFile("new.ref", StockFileText(Changed(), "new.ref"));
  const std::string changed = dir_.Read("new.ref");
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child writes the changed and the sample table in turn until it is killed. The loop has
      // no exit, so the child never gets to the checks below or to the clean-up of the shared
      // folder.
      for (int k = 0;; ++k)
        CommitFile(kStockFile, StockFileText(k % 2 ? SampleStocks() : Changed()));
    }
    // Waits 0 to 2999 microseconds, so the kill falls at different points of a write. The seed
    // fixes the delays, but not where the child is by then.
    usleep(static_cast<useconds_t>(rng() % 3000));
    kill(child, SIGKILL);
    // The child must be gone before recovery starts, or two processes could work on the same
    // files; this also clears the dead process.
    waitpid(child, nullptr, 0);
    // Settles a change the kill left half done. Only after this is the file required to be wholly
    // old or wholly new, and the next round starts from whichever it is.
    FinishChange({kStockFile});
    const std::string now = dir_.Read(kStockFile);
    ASSERT_TRUE(now == old_ || now == changed) << "round " << round;
    // Raises FileError, which fails the test, if the file cannot be read as a full stock table.
    ReadStockFile();
  }
}

}  // namespace
}  // namespace data
