// The starting cash is checked at load, only for a call that enrols.
#include "data/load_check.h"

#include <gtest/gtest.h>

#include <string>

#include "data/file_error.h"

namespace data {
namespace {

// Each cash goes through the check twice: with no enrolment even "5,000" must pass, and with
// enrolment only the comma decides, so a blank, a dollar sign or an empty text is let through.
TEST(LoadCheck, StartingCashWithACommaIsRefusedWhenACallerIsEnrolled) {
  struct Case {
    const char* cash;
    bool refused;
  } cases[] = {{"5000", false}, {" 5000", false}, {"", false},       {"5 000.50", false},
               {"$5000", false}, {"5,000", true}, {"5000,", true}, {",", true}};
  for (const Case& c : cases) {
    DayFile day;
    day.startingCash = c.cash;
    CheckValuesToWrite(day, false);  // a known caller writes no starting cash
    if (!c.refused) {
      // There is no EXPECT here: a FileError thrown for an accepted cash would leave the loop and
      // fail the test.
      CheckValuesToWrite(day, true);
      continue;
    }
    try {
      CheckValuesToWrite(day, true);
      ADD_FAILURE() << c.cash << " not refused";
    } catch (const FileError& error) {
      EXPECT_EQ(error.problem(), FileProblem::kBadContent);
      // The cash can be compared whole because each refused case is shorter than the 20 characters
      // at which quoting cuts.
      EXPECT_EQ(std::string(error.what()),
                "dayfile.dat line 9 (starting cash): \"" + std::string(c.cash) +
                    "\" holds a comma, which trduser.dat cannot store; write the amount without "
                    "commas, e.g. 5000");
    }
  }
}

// The message quotes 20 characters whole and cuts a longer cash there.
TEST(LoadCheck, ALongCashIsQuotedUpToTwentyCharacters) {
  // The first cash has exactly 20 characters and stays whole; the second has 21, so its last 0
  // gives way to the dots.
  const std::pair<const char*, const char*> cases[] = {
      {"1,000,000,000,000.00", "\"1,000,000,000,000.00\""},
      {"10,000,000,000,000.00", "\"10,000,000,000,000.0...\""},
  };
  for (const auto& [cash, quoted] : cases) {
    DayFile day;
    day.startingCash = cash;
    try {
      CheckValuesToWrite(day, true);
      ADD_FAILURE() << cash << " not refused";
    } catch (const FileError& error) {
      // The prefix runs past the closing quote, so a cut at another length fails.
      EXPECT_TRUE(std::string(error.what()).starts_with(
          std::string("dayfile.dat line 9 (starting cash): ") + quoted + " holds a comma"))
          << error.what();
    }
  }
}

}  // namespace
}  // namespace data
