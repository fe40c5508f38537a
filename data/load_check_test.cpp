// The starting cash is checked at load, only for a call that enrols.
#include "data/load_check.h"

#include <gtest/gtest.h>

#include <string>

#include "data/file_error.h"

namespace data {
namespace {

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
      CheckValuesToWrite(day, true);
      continue;
    }
    try {
      CheckValuesToWrite(day, true);
      ADD_FAILURE() << c.cash << " not refused";
    } catch (const FileError& error) {
      EXPECT_EQ(error.problem(), FileProblem::kBadContent);
      EXPECT_EQ(std::string(error.what()),
                "dayfile.dat line 9 (starting cash): \"" + std::string(c.cash) +
                    "\" holds a comma, which trduser.dat cannot store; write the amount without "
                    "commas, e.g. 5000");
    }
  }
}

}  // namespace
}  // namespace data
