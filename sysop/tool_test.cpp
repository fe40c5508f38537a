// The command line: help, bad words, the game folder, and new.
#include "sysop/tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/sysop_folder.h"

namespace {

// Runs whole command lines through GameFolder::Run and checks the exit status, both output streams
// and the files on disk. Each test builds its own GameFolder first, and relative names such as
// "empty" or "fresh" reach the same place through folder.dir and through std::filesystem, so the
// tests rely on the game folder being the working directory. Refusals are proved by what did not
// happen: trduser.dat unchanged, no twy.lck, no new folder. FileText supplies the bytes of the
// source world to compare with a game that new made.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

using sysop_testing::FixturePath;
using sysop_testing::GameFolder;

TEST(Tool, Help) {
  GameFolder folder;
  struct Case {
    std::vector<std::string> args;
    const char* says;  // found in standard output
  };
  // Help is asked for alone, after a command and before one; the last two must both give the
  // command's own help.
  const Case cases[] = {
      {{"--help"}, "Usage: tradewyn-sysop [-w DIR] COMMAND [OPTIONS]"},
      {{"purge", "--help"}, "Usage: tradewyn-sysop [-w DIR] purge --days N"},
      {{"-h", "bulletin"}, "bulletin [--ansi | --ascii]"},
  };
  for (const Case& c : cases) {
    const auto result = folder.Run(c.args);
    EXPECT_EQ(result.status, 0) << c.says;
    // Only a part of the help is looked for, so its other wording can change without breaking the
    // test.
    EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
  }
}

// A bad command line: one line saying what is wrong and where the help is,
// status 2, and nothing read or written.
TEST(Tool, BadCommandLinesGetOneLine) {
  GameFolder folder;
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // Errors found before a command is settled start with "tradewyn-sysop:" and point to the general
  // help. Later ones name the command and point to that command's help. A second -w counts as the
  // first kind even when it stands after "players". The final newline is left out here and added
  // in the comparison.
  const Case cases[] = {
      {{},
       "tradewyn-sysop: a command is needed: new, check, players, delete, purge, starting-cash, "
       "market-day, bulletin, league or web; see 'tradewyn-sysop --help'"},
      {{"restart"}, "tradewyn-sysop: unknown command \"restart\"; see 'tradewyn-sysop --help'"},
      {{"--csv", "players"},
       "tradewyn-sysop: unknown option \"--csv\" before the command; see 'tradewyn-sysop --help'"},
      {{"-w"}, "tradewyn-sysop: -w needs the game folder after it; see 'tradewyn-sysop --help'"},
      {{"-w", "a", "players", "-w", "b"},
       "tradewyn-sysop: -w is given twice (\"a\" and \"b\"); give one game folder; see "
       "'tradewyn-sysop --help'"},
      {{"players", "--xml"},
       "tradewyn-sysop players: unknown option \"--xml\"; see 'tradewyn-sysop players --help'"},
      {{"bulletin", "--ansi", "--ascii"},
       "tradewyn-sysop bulletin: --ansi and --ascii ask for two forms; give one of them; see "
       "'tradewyn-sysop bulletin --help'"},
      {{"delete"},
       "tradewyn-sysop delete: delete takes one player name, in quotes: delete \"Jane Doe\"; "
       "see 'tradewyn-sysop delete --help'"},
      {{"starting-cash", "5,000"},
       "tradewyn-sysop starting-cash: \"5,000\" is not an amount from 0.01 to 1000000000 with at "
       "most two decimals, written without blanks or commas; see 'tradewyn-sysop starting-cash "
       "--help'"},
      {{"new", "--from", "a", "--from", "b"},
       "tradewyn-sysop new: --from is given twice; give one world; see 'tradewyn-sysop new "
       "--help'"},
      {{"new", "--into", "elsewhere"},
       "tradewyn-sysop new: unknown option \"--into\"; see 'tradewyn-sysop new --help'"},
  };
  // Taken once before the loop, so a write by any of the runs shows in the comparison after it.
  const std::string players = folder.dir.Read("trduser.dat");
  for (const Case& c : cases) {
    const auto result = folder.Run(c.args);
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.err, std::string(c.err) + "\n");
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(folder.dir.Read("trduser.dat"), players);
  // A lock file would mean that a command got as far as the game folder before its arguments were
  // refused.
  EXPECT_FALSE(folder.dir.Exists("twy.lck"));
  EXPECT_FALSE(std::filesystem::exists("elsewhere"));
}

TEST(Tool, AFolderThatIsNotThereIsNamed) {
  GameFolder folder;
  folder.dir.Write("notes.txt", "not a world\n");
  std::filesystem::create_directory("empty");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The "empty" case expects the full path in its message, while the missing world and the plain
  // file are expected as typed. The path is taken after GameFolder is built, when the working
  // directory is the one the runs use.
  const std::string here = std::filesystem::current_path().string();
  const std::string kWorld =
      "; a world is a folder holding stock.dat, trduser.dat, dayfile.dat and news.dat\n";
  const Case cases[] = {
      {{"-w", "no-such-folder", "players"},
       "tradewyn-sysop players: no-such-folder: cannot go into the game folder: No such file or "
       "directory\n"},
      {{"-w", "fresh", "new", "--from", "no-such-world"},
       "tradewyn-sysop new: no-such-world: the world to make the game from is not there" + kWorld},
      {{"-w", "fresh", "new", "--from", "notes.txt"},
       "tradewyn-sysop new: notes.txt: the world to make the game from is not a folder" + kWorld},
      {{"-w", "fresh", "new", "--from", "empty"},
       "tradewyn-sysop new: " + (std::filesystem::path(here) / "empty").string() +
           ": the world to make the game from holds no "
           "stock.dat" +
           kWorld},
  };
  for (const Case& c : cases) {
    const auto result = folder.Run(c.args);
    EXPECT_EQ(result.status, 1) << c.err;
    EXPECT_EQ(result.err, c.err);
  }
  // Three of the cases name "fresh" as the game folder. The source world has to be checked before
  // that folder is made, or a failed new would leave an empty one behind.
  EXPECT_FALSE(std::filesystem::exists("fresh"));
}

TEST(Tool, WorksInTheFolderGivenAndComesBack) {
  GameFolder folder;
  std::filesystem::create_directory("inner");
  ASSERT_EQ(folder.Run({"-w", "inner", "new", "--from", FixturePath("tests/fixtures/small")}).status, 0);
  // Taken after the first run, so the comparison at the end is about the second run alone.
  const auto start = std::filesystem::current_path();
  // Here -w stands after the command and before the command's own option; the run above has it in
  // front. Both places must work.
  const auto result = folder.Run({"players", "-w", "inner", "--csv"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The rank goes by net worth, not cash: Alice has less cash (2500.00 against 7500.50) but leads
  // with 21750.00 against 18150.50.
  EXPECT_EQ(result.out,
            "rank,name,cash,net_worth,last_call\n"
            "1,Alice Smith,2500.00,21750.00,01-03-2027\n"
            "2,Bob Jones,7500.50,18150.50,01-02-2027\n");
  EXPECT_EQ(std::filesystem::current_path(), start);
}

TEST(Tool, NewMakesAGameAndNeverOverwritesOne) {
  GameFolder folder;
  // Neither "fresh" nor "game" exists yet, so new has to make both levels.
  const auto made = folder.Run({"-w", "fresh/game", "new"});  // the default world
  ASSERT_EQ(made.status, 0) << made.err;
  for (const char* name : {"stock.dat", "trduser.dat", "dayfile.dat", "news.dat"})
    EXPECT_EQ(folder.dir.Read(std::string("fresh/game/") + name),
              FileText(FixturePath("world") + "/" + name));
  EXPECT_EQ(folder.Run({"-w", "fresh/game", "check"}).status, 0);

  const std::string players = folder.dir.Read("trduser.dat");
  // Without -w the target is the test's own folder, which already holds stock.dat.
  const auto again = folder.Run({"new"});  // the small world is here already
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already holds a game (stock.dat); new never overwrites one"),
            std::string::npos);
  EXPECT_EQ(folder.dir.Read("trduser.dat"), players);

  std::filesystem::create_directory("broken");
  // Two fields where 195 are needed: 15 stocks of 13 fields each.
  folder.dir.Write("broken/stock.dat", "Alpha,ALP\r\n");
  const auto refused = folder.Run({"-w", "other", "new", "--from", "broken"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("stock.dat: ends after 2 of 195 fields"), std::string::npos);
  // The broken world must be refused before the target folder is made.
  EXPECT_FALSE(std::filesystem::exists("other"));
}

TEST(Tool, StartingCashIsWhatANewPlayerGets) {
  GameFolder folder;
  const auto result = folder.Run({"starting-cash", "2500.50"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The message groups the thousands with a blank, while dayfile.dat and the log keep the plain
  // number.
  EXPECT_EQ(result.out, "a new player now receives $2 500.50 (was $5 000.00)\n");
  EXPECT_EQ(data::ReadDayFile().startingCash, "2500.50");
  // Stops the test here if the count is wrong, because the next line takes the first entry.
  ASSERT_EQ(folder.LogLines().size(), 1u);
  EXPECT_NE(folder.LogLines()[0].find(": sysop starting-cash: 5000 -> 2500.50"), std::string::npos);
}

}  // namespace

namespace {

// Root writing in the board user's folder would leave files that user
// cannot use: the tool asks to be run as the owner, and still reads.
TEST(Tool, ChangesOnlyAsTheFolderOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
  GameFolder folder;
  constexpr uid_t kNobody = 65534;
  // The effective user stays root while the folder now belongs to another user, which is the
  // mismatch the tool must notice.
  ASSERT_EQ(::chown(folder.dir.path().string().c_str(), kNobody, kNobody), 0);
  const std::string players = folder.dir.Read("trduser.dat");
  const auto refused = folder.Run({"delete", "Bob Jones"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("run the tool as that user"), std::string::npos) << refused.err;
  EXPECT_EQ(folder.dir.Read("trduser.dat"), players);
  // Reading must still work for a user who is not the owner; only the change above is refused.
  EXPECT_EQ(folder.Run({"players"}).status, 0);
  EXPECT_FALSE(folder.dir.Exists("twy.lck"));  // a lock file of root's would lock the door out
  ASSERT_EQ(::chown(folder.dir.path().string().c_str(), 0, 0), 0);
}

}  // namespace
