// The five-day graph: bar lengths for values a corrupt or odd file can hold.
#include "reports/five_day_graph.h"

#include <gtest/gtest.h>

#include "game/cp437.h"
#include "game/format_amount.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TestGame;

// Covers BarLength alone: rounding, the floor at zero and the cap at kMaxBarLength.
TEST(FiveDayGraph, BarLengthFollowsTheFixedScale) {
  struct Case {
    std::string value;
    int length;
  };
  // 7.5 gives exactly 4.5 and rounds up to 5, while 7.49 gives 4.494 and stays at 4. 401 would
  // give 241 and is cut to 240; 400 reaches the cap exactly.
  const Case cases[] = {
      {"0", 0},        {"12.34", 7},     {"100", 60},   {"120", 72},   {"7.5", 5},
      {"7.49", 4},     {".5", 0},        {" 1", 1},     {"abc", 0},    {"", 0},
      {"-5", 0},       {"-1e30", 0},     {"400", 240},  {"401", 240},  {"1e30", 240},
      {"1e999", 240},  {std::string(80, '9'), 240},
  };
  for (const Case& c : cases) EXPECT_EQ(reports::BarLength(c.value), c.length) << c.value;
}

// Draws the graph itself, which does not pause, so no answer is needed. Bar and amount are
// independent: a value without a bar, or with a capped one, still has its amount printed.
TEST(FiveDayGraph, OddValuesDrawNoBarOrACappedOne) {
  TestGame t;
  reports::FiveDayGraph(t.game, {"abc", "-5", "1e30", "", "400"}, door::kGreen,
                        {door::kRed, door::kRed, door::kRed, door::kRed, door::kRed});
  const std::vector<std::string> texts = t.door.LastPage().Texts();
  const std::string bar = game::Cp437("║");
  EXPECT_EQ(texts.at(1), "4 Days Ago" + bar + "0.00");
  EXPECT_EQ(texts.at(2), "3 Days Ago" + bar + "-5.00");
  // The bar starts at character 11: ten for the label and one for the frame.
  EXPECT_EQ(texts.at(3).substr(0, 11 + 240), "2 Days Ago" + bar + game::Repeat("▓", 240));
  // The true value: 1e30 as a double holds 10^32 cents and some.
  EXPECT_EQ(texts.at(3).substr(11 + 240), "1000000000000000053661 622 043 934.72");
  EXPECT_EQ(texts.at(4), "Yesterday " + bar + "0.00");
  EXPECT_EQ(texts.at(5), "Today-----" + bar + game::Repeat("▒", 240) + "400.00");
}

}  // namespace
