// The failure protocol: skip, wait and retry, or the three failure lines.
#include "game/failure.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TempDir;
using testing_support::TestGame;

// These tests drive FailureHandler, directly, through the door's hook or through Guarded, and
// check how it resumes, how often it waits and what it shows. Each run builds a new TestGame and
// sets the door state the outcome depends on before the failing call. A fatal failure surfaces as
// door::ProgramEnd, with the three failure lines as the last texts: description, notice, then code
// and location. LastLines needs at least n recorded texts, as it steps back from the end.
std::vector<std::string> LastLines(const TestGame& t, std::size_t n) {
  std::vector<std::string> all = t.door.AllTexts();
  return {all.end() - static_cast<long>(n), all.end()};
}

// The hook holds `game` by reference, so the game must outlive every door call that may fail. It
// passes no detail, which leaves FailureHandler its empty default.
void InstallHandler(game::Game& game) {
  game.door.SetFailureHook(
      [&game](int code, int location) { return game::FailureHandler(game, code, location); });
}

TEST(FailureHandler, TenLostInputsAreSkippedAndTheEleventhIsFatal) {
  TempDir dir;
  TestGame t;
  t.AddCaller("Jane Doe", "100");
  // With logonComplete left false the first lost input is already fatal, as the next test shows.
  t.game.logonComplete = true;
  InstallHandler(t.game);
  for (int i = 0; i < 10; ++i) {
    game::Pause(t.game);
    EXPECT_EQ(t.door.state.RetryCount, i + 1);
  }
  EXPECT_THROW(game::Pause(t.game), door::ProgramEnd);
  // Every change is on disk when it is made: nothing is left to record.
  EXPECT_EQ(LastLines(t, 3)[0], "Comm Port I/O Error");
  // 9901 is not one of the game's Location numbers: it reaches the handler through the hook.
  EXPECT_EQ(LastLines(t, 3)[2], "Error #  57in line  9901");
}

TEST(FailureHandler, CallerLostBeforeLogonEndsTheRunAndWritesNothing) {
  TempDir dir;
  TestGame t;
  t.AddCaller("Jane Doe", "100");
  InstallHandler(t.game);
  EXPECT_THROW(game::Pause(t.game), door::ProgramEnd);
  EXPECT_EQ(LastLines(t, 3)[0], "Comm Port I/O Error");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(FailureHandler, PermissionDeniedIsRetriedFiftyTimesThenFatal) {
  for (int code : {game::kPermissionDenied, game::kBadRecordNumber}) {
    TestGame t;
    // The announced code stays 70 for both passes, so code 63 is retried here as well.
    t.door.state.ExpectedError = game::kPermissionDenied;
    for (int i = 0; i < 50; ++i)
      ASSERT_EQ(game::FailureHandler(t.game, code, 950), door::Resume::RetryStep);
    EXPECT_EQ(t.door.waits, 50);
    // The 51st failure in a row throws, without another wait.
    EXPECT_THROW(game::FailureHandler(t.game, code, 950), door::ProgramEnd);
    EXPECT_EQ(LastLines(t, 3)[0],
              code == game::kPermissionDenied ? "Permission denied" : "Bad record number");
  }
}

TEST(FailureHandler, FileNotFoundIsSkippedOnlyWhenAnnounced) {
  TestGame t;
  t.door.state.ExpectedError = game::kFileNotFound;
  t.door.state.OutLine = "pending";
  EXPECT_EQ(game::FailureHandler(t.game, game::kFileNotFound, 960), door::Resume::AfterStep);
  // Skipping replaces the announced 53 with 1, so one announcement covers one failure.
  EXPECT_EQ(t.door.state.ExpectedError, 1);
  EXPECT_EQ(t.door.AllTexts().back(), "pending");

  t.door.state.ExpectedError = 0;  // a step of the game's own
  EXPECT_THROW(game::FailureHandler(t.game, game::kFileNotFound, 1010), door::ProgramEnd);
}

TEST(FailureHandler, OtherCodesAreFatalAndShowTheirDetail) {
  TestGame t;
  EXPECT_THROW(game::FailureHandler(t.game, game::kBadFileContent, 1030, "trduser.dat: bad count"),
               door::ProgramEnd);
  EXPECT_EQ(LastLines(t, 3)[0], "trduser.dat: bad count");
  EXPECT_EQ(LastLines(t, 3)[2], "Error #  65in line  1030");
}

TEST(FailureHandler, BeforeTheLinkIsUpLinesGoToTheConsoleAlone) {
  TestGame t;
  t.door.state.LinkReady = 0;
  t.door.state.ProgramName = "Tradewyn";
  // Counted before the failure, so the last check can tell that no line went through the door.
  const std::size_t shown = t.door.AllTexts().size();
  testing::internal::CaptureStderr();
  EXPECT_THROW(game::FailureHandler(t.game, game::kBadFileName, 900), door::ProgramEnd);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Bad file name specified\n"
            "Please notify SysOp: Pgm failure in Main Module of Tradewyn\n"
            "Error #  64in line  900\n");
  EXPECT_EQ(t.door.AllTexts().size(), shown);
}

TEST(FailureHandler, GuardRetriesTheStepItself) {
  TestGame t;
  InstallHandler(t.game);
  int runs = 0;
  t.door.state.ExpectedError = game::kPermissionDenied;
  game::Guarded(t.game, 970, [&] {
    // Runs 1 and 2 throw and are each followed by one wait; run 3 returns normally, giving 3 runs
    // and 2 waits.
    if (++runs < 3) throw game::Failure(game::kPermissionDenied, "busy");
  });
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(t.door.waits, 2);
}

// A check inside a step fails at its own location; a failure without one
// at the step's.
TEST(FailureHandler, AFailureThatNamesItsLocationIsSettledThere) {
  // The first failure carries 1035, which wins over the guard's 970; the second carries no
  // location, so LocationIn falls back to 970.
  for (const auto& [failure, line] : std::vector<std::pair<game::Failure, std::string>>{
           {game::Failure(game::kBadFileContent, game::kLocCheckValuesToWrite, "bad cash"),
            "Error #  65in line  1035"},
           {game::Failure(game::kBadFileContent, "bad cash"), "Error #  65in line  970"}}) {
    TestGame t;
    EXPECT_THROW(game::Guarded(t.game, 970, [&] { throw failure; }), door::ProgramEnd);
    EXPECT_EQ(LastLines(t, 1)[0], line);
  }
}

}  // namespace
