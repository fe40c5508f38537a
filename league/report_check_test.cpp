// The host's check of a report at the edges of its rules, on small
// reports built here rather than through a league folder.
#include "league/report_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counts in a refusal read as a sysop writes them up to 10^16, with an
// exponent from there on.
TEST(ReportCheck, CountsShowInDigitsBelowTenToTheSixteen) {
  const std::pair<double, const char*> cases[] = {
      {9999999999999998.0, "9999999999999998"},
      {1e16, "1e+16"},
      {-1e16, "-1e+16"},
      {5000.5, "5000.5"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(league::CountText(value), text) << text;
  EXPECT_EQ(league::CountText(1e16f), "1e+16");
}

}  // namespace
