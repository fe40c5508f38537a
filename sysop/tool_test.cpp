// The command line: help, bad words, the game folder, and new.
#include "sysop/tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/sysop_folder.h"

namespace {

using sysop_testing::FixturePath;
using sysop_testing::GameFolder;

TEST(Tool, HelpAndBadCommandLines) {
  GameFolder folder;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;  // found in standard output (status 0) or error (else)
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: tradewyn-sysop [-w DIR] COMMAND [OPTIONS]"},
      {{"purge", "--help"}, 0, "Usage: tradewyn-sysop [-w DIR] purge --days N"},
      {{"-h", "bulletin"}, 0, "bulletin [--ansi | --ascii]"},
      {{}, 2, "Commands:"},
      {{"restart"}, 2, "tradewyn-sysop: unknown command \"restart\""},
      {{"-w"}, 2, "-w needs the game folder after it"},
      {{"players", "--xml"}, 2, "tradewyn-sysop players: unknown option \"--xml\""},
      {{"delete"}, 2, "delete takes one player name"},
      {{"starting-cash", "5,000"}, 2, "\"5,000\" is not an amount"},
      {{"starting-cash", "0"}, 2, "\"0\" is not an amount"},
      {{"-w", "no-such-folder", "players"}, 1, "no-such-folder: cannot go into the game folder"},
  };
  for (const Case& c : cases) {
    const auto result = folder.Run(c.args);
    EXPECT_EQ(result.status, c.status) << c.says;
    const std::string& where = c.status == 0 ? result.out : result.err;
    EXPECT_NE(where.find(c.says), std::string::npos) << where;
  }
}

TEST(Tool, WorksInTheFolderGivenAndComesBack) {
  GameFolder folder;
  std::filesystem::create_directory("inner");
  ASSERT_EQ(folder.Run({"-w", "inner", "new", "--from", FixturePath("tests/fixtures/small")}).status, 0);
  const auto start = std::filesystem::current_path();
  const auto result = folder.Run({"players", "-w", "inner", "--csv"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "rank,name,cash,net_worth,last_call\n"
            "1,Alice Smith,2500.00,21750.00,01-03-2027\n"
            "2,Bob Jones,7500.50,18150.50,01-02-2027\n");
  EXPECT_EQ(std::filesystem::current_path(), start);
}

TEST(Tool, NewMakesAGameAndNeverOverwritesOne) {
  GameFolder folder;
  const auto made = folder.Run({"-w", "fresh/game", "new"});  // the default world
  ASSERT_EQ(made.status, 0) << made.err;
  for (const char* name : {"stock.dat", "trduser.dat", "dayfile.dat", "news.dat"})
    EXPECT_EQ(folder.dir.Read(std::string("fresh/game/") + name),
              folder.dir.Read(FixturePath("world") + "/" + name));
  EXPECT_EQ(folder.Run({"-w", "fresh/game", "check"}).status, 0);

  const std::string players = folder.dir.Read("trduser.dat");
  const auto again = folder.Run({"new"});  // the small world is here already
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already holds a game (stock.dat); new never overwrites one"),
            std::string::npos);
  EXPECT_EQ(folder.dir.Read("trduser.dat"), players);

  std::filesystem::create_directory("broken");
  folder.dir.Write("broken/stock.dat", "Alpha,ALP\r\n");
  const auto refused = folder.Run({"-w", "other", "new", "--from", "broken"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("stock.dat: ends after 2 of 195 fields"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("other"));
}

TEST(Tool, StartingCashIsWhatANewPlayerGets) {
  GameFolder folder;
  const auto result = folder.Run({"starting-cash", "2500.50"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "a new player now receives $2 500.50 (was $5 000.00)\n");
  EXPECT_EQ(data::ReadDayFile().startingCash, "2500.50");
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
  ASSERT_EQ(::chown(folder.dir.path().c_str(), kNobody, kNobody), 0);
  const std::string players = folder.dir.Read("trduser.dat");
  const auto refused = folder.Run({"delete", "Bob Jones"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("run the tool as that user"), std::string::npos) << refused.err;
  EXPECT_EQ(folder.dir.Read("trduser.dat"), players);
  EXPECT_EQ(folder.Run({"players"}).status, 0);
  EXPECT_FALSE(folder.dir.Exists("twy.lck"));  // a lock file of root's would lock the door out
  ASSERT_EQ(::chown(folder.dir.path().c_str(), 0, 0), 0);
}

}  // namespace
