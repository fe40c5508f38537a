// Text in the sysop's files that holds escape sequences reaches the caller
// with every control byte shown as '?', while the files keep their bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "flow/start_up.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TempDir;
using testing_support::TestGame;

// Plants ESC and BEL bytes in three data files, plays one scripted call over them and gathers the
// texts the door was given, then checks those texts and reads the files again.
bool HoldsControlByte(const std::string& text) {
  // Unsigned, so that bytes from 0x80 up do not turn negative and count as below 0x20.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

TEST(HostileText, EscapeSequencesInTheFilesReachNoCaller) {
  TempDir dir;
  dir.CopyFrom(std::filesystem::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
  // The last literal is split because a hex escape takes in every hex digit that follows, the c
  // included.
  ASSERT_TRUE(dir.Replace("stock.dat", "Alpha Mines,ALP", "Alpha\x1b[2J Mines,A\x1b" "c"));
  ASSERT_TRUE(dir.Replace("dayfile.dat", "Story 4 moves stock 4 by -4.00\r\n 41",
          "Story 4\x1b]52;c;aGk=\x07 moves\r\n 41"));
  ASSERT_TRUE(
      dir.Replace("dayfile.dat", "01-03-2027---Story 33", "01-03-2027---\x1b[31mStory 33"));
  ASSERT_TRUE(dir.Replace("trduser.dat", "Bob Jones", "Bob\x1b[5m Jones"));
  // Read after the planting, so the final comparison includes the escape bytes.
  const std::string stocks = dir.Read("stock.dat");
  const std::string day = dir.Read("dayfile.dat");

  // Financial position, today's news, the archive, top holders of stock 1.
  TestGame t({"", "", "", "", "1", "", "8", "", "N", "", "4", "1", "1", "", "X"});
  t.game.tablesInFiles = true;
  t.clock.date = "01-04-2027";
  t.door.first_name = "Alice";
  t.door.last_name = "Smith";
  ASSERT_EQ(flow::RunCall(t.game), 0);

  std::string shown;
  for (const std::string& line : t.door.AllTexts()) {
    // Tested before the newline is added, which is itself below 0x20.
    EXPECT_FALSE(HoldsControlByte(line)) << line;
    shown += line + "\n";
  }
  // The scan above would also pass if a screen never came up, so each planted text must be found,
  // ESC and BEL each turned into one '?'.
  for (const char* seen : {"Alpha?[2J Mines A?c", "Story 4?]52;c;aGk=? moves",
                           "?[31mStory 33", "Bob?[5m Jones", "top holders of Alpha?[2J Mines"})
    EXPECT_NE(shown.find(seen), std::string::npos) << seen << "\n" << shown;
  EXPECT_EQ(dir.Read("stock.dat"), stocks);
  EXPECT_EQ(dir.Read("dayfile.dat"), day);
  EXPECT_NE(dir.Read("trduser.dat").find("Bob\x1b[5m Jones,"), std::string::npos);
}

}  // namespace
