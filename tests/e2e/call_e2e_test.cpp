// A whole call of each program on a copy of the small world: a new caller
// enrols, sees the top investors, opens them again from the menu and leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "tests/e2e/harness.h"

namespace {

// Drives the programs from outside: each test copies the small world, pipes in the caller's keys,
// then judges the exit status, the screens and the data files. The fixture holds no state and only
// carries the program to run as its parameter, so the WholeCall tests run once for each program.
// The failure tests take no parameter and use RunIn's default program. Results are read from the
// files after RunPiped has returned.
class WholeCall : public ::testing::TestWithParam<const char*> {};

TEST_P(WholeCall, NewCallerEnrolsSeesTopInvestorsAndLeavesWithFilesRecorded) {
  e2e::WorldCopy world("small");
  e2e::Run run = e2e::RunIn(world, {"-l", "Carol King", "--utf8"}, GetParam());
  // Spare Enters land on the menu, which only draws itself again.
  const e2e::Result result = e2e::RunPiped(run, "\n\n\n\n3\n\nx\n");
  ASSERT_FALSE(result.timed_out) << result.output;
  EXPECT_EQ(result.status, 0) << result.errors;

  const std::vector<std::string> screens = e2e::Screens(result.output);
  EXPECT_TRUE(e2e::AnyScreenHas(screens, "TRADEWYN - A STRATEGIC STOCK MARKET"));
  EXPECT_TRUE(e2e::AnyScreenHas(screens, "Welcome new user"));
  EXPECT_TRUE(e2e::AnyScreenHas(screens, "Your sysop has provided you with $5 000.00 to invest wisely."));
  EXPECT_TRUE(e2e::AnyScreenHas(screens, "Top investors are..."));
  EXPECT_TRUE(e2e::AnyScreenHas(screens, "TRADEWYN:  Main Menu"));
  EXPECT_TRUE(e2e::AnyScreenHas(screens, "[X] Exit from TRADEWYN"));
  EXPECT_TRUE(e2e::AnyScreenHas(screens, "Recording changes..."));

  const std::vector<std::string> players = world.Lines("trduser.dat");
  ASSERT_FALSE(players.empty());
  // The first line counts the players, blanks included; 3 players and the count line make the 4
  // lines checked next.
  EXPECT_EQ(players[0], " 3 ");
  ASSERT_EQ(players.size(), 4u);
  // The search starts after the count line and takes the row wherever it stands; rfind with
  // position 0 matches only at the start of a line.
  const bool enrolled = std::any_of(players.begin() + 1, players.end(), [](const std::string& l) {
    return l.rfind("Carol King,5000,01-05-2027,0,0,0,", 0) == 0;
  });
  EXPECT_TRUE(enrolled) << world.Read("trduser.dat");
  const std::vector<std::string> day = world.Lines("dayfile.dat");
  // Stops the test on a shorter file, since day[18] below would read past the end.
  ASSERT_EQ(day.size(), 19u);
  EXPECT_EQ(day[0], "01-05-2027");
  EXPECT_EQ(day[18].substr(0, 13), "01-05-2027---");
  EXPECT_EQ(world.Lines("stock.dat").size(), 15u);
}

TEST_P(WholeCall, SecondCallTheSameDayDoesNotMoveTheMarket) {
  e2e::WorldCopy world("small");
  e2e::Run run = e2e::RunIn(world, {"-l", "Carol King"}, GetParam());
  ASSERT_EQ(e2e::RunPiped(run, "\n\n\n\nx\n").status, 0);
  const std::string day_after_first = world.Read("dayfile.dat");
  const std::string stocks_after_first = world.Read("stock.dat");
  const e2e::Result second = e2e::RunPiped(run, "\n\n\n\nx\n");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(world.Read("dayfile.dat"), day_after_first);
  // Loading drops the leading blank of computed numbers; the values stay.
  std::string unblanked = stocks_after_first;
  // Each pass removes one blank after a comma, so "A, 5" becomes "A,5" and two blanks take two
  // passes; the loop ends when no comma is followed by a blank.
  for (std::size_t at; (at = unblanked.find(", ")) != std::string::npos;) unblanked.erase(at + 1, 1);
  EXPECT_EQ(world.Read("stock.dat"), unblanked);
  // This call runs without --utf8, so its output is translated before the search.
  EXPECT_TRUE(e2e::AnyScreenHas(e2e::Screens(base::Cp437ToUtf8(second.output)),
                           "Welcome back, Carol.  You last called on 01-05-2027"));
}

TEST(WholeCallFailures, MissingStockFileEndsTheCallWithTheFailureLines) {
  e2e::WorldCopy world("small");
  std::filesystem::remove(world.path() / "stock.dat");
  const std::string players_before = world.Read("trduser.dat");
  e2e::Run run = e2e::RunIn(world, {"-l", "Carol King"});
  const e2e::Result result = e2e::RunPiped(run, "\n");
  EXPECT_NE(result.status, 0);
  const std::string text = base::Cp437ToUtf8(result.output);
  EXPECT_NE(text.find("File not found"), std::string::npos);
  EXPECT_NE(text.find("Error #  53in line  1010"), std::string::npos);
  EXPECT_EQ(world.Read("trduser.dat"), players_before);
  EXPECT_FALSE(std::filesystem::exists(world.path() / "stock.dat"));
}

TEST(WholeCallFailures, InputEndingEndsTheRunInsteadOfAskingForever) {
  e2e::WorldCopy world("small");
  e2e::Run run = e2e::RunIn(world, {"-l", "Carol King"});
  // A program that kept asking would run into this limit and show as timed_out.
  run.limit = std::chrono::seconds(10);
  const e2e::Result result = e2e::RunPiped(run, "\n");
  EXPECT_FALSE(result.timed_out);
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.output.find("Comm Port I/O Error"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, WholeCall, ::testing::Values(e2e::kProgram5, e2e::kProgram6),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           // The index follows the order in Values, so 0 is kProgram5.
                           return std::string(param.index == 0 ? "tradewyn5" : "tradewyn6");
                         });

}  // namespace
