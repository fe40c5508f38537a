// bulletin: both forms against golden files made from the small world.
// After a deliberate change of the bulletin, write the goldens anew with
// TRADEWYN_WRITE_GOLDEN=1 and look at the difference before committing it.
#include "sysop/bulletin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/sysop_folder.h"

namespace {

using sysop_testing::FixturePath;
using sysop_testing::GameFolder;

void ExpectGolden(const std::string& text, const std::string& golden) {
  const std::string path = FixturePath("tests/fixtures/bulletin/" + golden);
  if (std::getenv("TRADEWYN_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
  std::ifstream in(path, std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(text, expected.str()) << golden;
}

TEST(Bulletin, BothFormsMatchTheirGoldenFiles) {
  GameFolder folder;
  // A third player, richer than both, with a name that needs cutting.
  folder.SetLine("trduser.dat", 1, " 3 ");
  folder.dir.Write("trduser.dat", folder.dir.Read("trduser.dat") +
                                       "Maximilian Bartholomew Featherstonehaugh,90000,01-04-2027,"
                                       "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n");
  const auto ansi = folder.Run({"bulletin", "--ansi"});
  const auto ascii = folder.Run({"bulletin", "--ascii"});
  ASSERT_EQ(ansi.status, 0) << ansi.err;
  ASSERT_EQ(ascii.status, 0) << ascii.err;
  ExpectGolden(ansi.out, "small.ans");
  ExpectGolden(ascii.out, "small.txt");
  EXPECT_EQ(folder.Run({"bulletin"}).out, ansi.out);  // ANSI is the default

  std::istringstream lines(ascii.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
    for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
  }
}

TEST(Bulletin, AGameWithoutPlayersSaysSo) {
  GameFolder folder("world");
  const auto result = folder.Run({"bulletin", "--ascii"});
  ASSERT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("  Nobody has traded yet.\n"), std::string::npos);
}

// The league's standings say their day and date and name each board apart,
// every line within 79 columns, whatever a name or a reason holds.
TEST(Bulletin, LeagueStandingsSayTheirDayAndTheBoardsApart) {
  GameFolder folder;
  testing_support::TestGame t;
  t.game.day.lastMarketDate = "01-07-2027";
  const std::string text = sysop::StandingsText(
      t.game, "Harbour League", "As of league day 5, the market of 01-07-2027",
      {{"Ann Light", "Harbour BBS", 4980.19f}},
      {{"Lighthouse", "no report since 01-05-2027: players as they were then"},
       {std::string(30, 'W') + "\x1b[2J", std::string(90, 'r') + "\x1b]52;c;x\x07"}},
      sysop::BulletinForm::kAscii);
  EXPECT_NE(text.find("  Top investors of the Harbour League\n"
                      "  -----------------------------------\n"
                      "  As of league day 5, the market of 01-07-2027\n"
                      "   1  Ann Light .................. Harbour BBS .......... $        4 980.19\n"
                      "\n"
                      "  Lighthouse ........... no report since 01-05-2027: players as they were "
                      "then\n"
                      "  WWWWWWWWWWWWWWWWWWWW . rrrrrrrrrr"),
            std::string::npos)
      << text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
    for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
  }
}

}  // namespace
