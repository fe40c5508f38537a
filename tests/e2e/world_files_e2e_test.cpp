// The data files across calls of the real programs: the day's move kept by a
// call that hangs up at its first pause, a world whose files are links, and
// the name a local player gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;

// The file's fields as the game reads them back (a leading blank dropped).
std::string AsRead(std::string text) {
  for (std::size_t at = 0; (at = text.find(", ", at)) != std::string::npos;) text.erase(at + 1, 1);
  return text;
}

e2e::Run LocalCall(const e2e::WorldCopy& world, const std::string& name) {
  e2e::Run run = e2e::RunIn(world, {"-l", name});
  run.date = "2027-01-05 10:00:00";  // a new market day for the small world
  return run;
}

TEST(WorldFiles, HangUpAtTheFirstPauseAfterTheMarketDayKeepsTheDaysMove) {
  e2e::WorldCopy world("small");
  const std::string stocks_before = world.Read("stock.dat");
  // Enter at the title, then the line drops at the welcome pause.
  const e2e::Result first = e2e::RunPiped(LocalCall(world, "Alice Smith"), "\n");
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(world.Lines("dayfile.dat")[0], "01-05-2027");
  const std::string moved = world.Read("stock.dat");
  const std::string day = world.Read("dayfile.dat");
  EXPECT_NE(moved, stocks_before);

  // The next call on the same day sees the moved market and runs no second
  // market day: the day file stays as the first call left it.
  const e2e::Result second = e2e::RunPiped(LocalCall(world, "Bob Jones"), "\n\n\n\n\nx\n");
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(world.Read("dayfile.dat"), day);
  EXPECT_EQ(AsRead(world.Read("stock.dat")), AsRead(moved));
}

TEST(WorldFiles, FilesThatAreLinksStayLinksAndTheirTargetsGetTheNewContent) {
  e2e::WorldCopy world("small");
  const fs::path store = world.path() / "store";
  fs::create_directory(store);
  for (const char* name : {"stock.dat", "trduser.dat", "dayfile.dat"}) {
    fs::rename(world.path() / name, store / name);
    fs::create_symlink(fs::path("store") / name, world.path() / name);
  }
  const std::string day_before = world.Read("store/dayfile.dat");
  // A new player buys: every file changes.
  const e2e::Result call =
      e2e::RunPiped(LocalCall(world, "Carol King"), "\n\n\n\n9\n\n1\n2\n10\n\n4\nx\n");
  EXPECT_EQ(call.status, 0) << call.output;
  for (const char* name : {"stock.dat", "trduser.dat", "dayfile.dat"}) {
    EXPECT_TRUE(fs::is_symlink(world.path() / name)) << name;
  }
  EXPECT_NE(world.Read("store/dayfile.dat"), day_before);
  EXPECT_NE(world.Read("store/trduser.dat").find("Carol King"), std::string::npos);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(store)) ++entries;
  EXPECT_EQ(entries, 3u);  // nothing left beside the targets
}

// A name given with -l on a UTF-8 console is kept in CP437, as a board's
// would be, so the same player is found from a board and from the console.
TEST(WorldFiles, LocalNameTypedInUtf8IsStoredInCp437) {
  e2e::WorldCopy world("small");
  e2e::Run run = LocalCall(world, "Jos\u00e9 M\u00fcller");
  run.extra_env = {"LC_ALL=C.UTF-8"};
  const e2e::Result call = e2e::RunPiped(run, "\n\n\n\nx\n");
  EXPECT_EQ(call.status, 0) << call.output;
  EXPECT_NE(world.Read("trduser.dat").find("Jos\x82 M\x81ller,5000,"), std::string::npos)
      << world.Read("trduser.dat");
}

}  // namespace
