// Tests of the amount form every screen uses.
#include "game/format_amount.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Texts go through FormatAmount and the whole result is compared, so rounding, zero padding, sign
// and grouping are checked together. A failing table row prints its input text.
struct AmountCase {
  const char* text;
  const char* amount;
};

TEST(FormatAmount, Examples) {
  // Halves go up on both sides of zero: 0.125 is 12.5 cents and gives 13, while -0.125 is -12.5
  // and gives -12.
  const AmountCase cases[] = {
      {"0", "0.00"},
      {"", "0.00"},
      {"abc", "0.00"},
      {"0.004", "0.00"},
      {"0.006", "0.01"},
      {"0.125", "0.13"},
      {".5", "0.50"},
      {" 12", "12.00"},
      {"0.05", "0.05"},
      {"999.994", "999.99"},
      {"999.999", "1 000.00"},
      {"123456.789", "123 456.79"},
      {"1234567.891", "1 234 567.89"},
      {"1000000000", "1 000 000 000.00"},
      {"1234567890123", "1234 567 890 123.00"},
      {" 1.234568E+07", "12 345 680.00"},
      {"-0.05", "-0.05"},
      {"-0.45", "-0.45"},
      {"-0.125", "-0.12"},
      {"-0.006", "-0.01"},
      {"-1234.5", "-1234.50"},
      {"-0.004", "0.00"},
  };
  for (const AmountCase& c : cases)
    EXPECT_EQ(FormatAmount(c.text), c.amount) << '"' << c.text << '"';
}

TEST(FormatAmount, GroupsStartAtTheRoundedThousand) {
  // Grouping looks at the rounded cents: 999999.995 becomes 100000000 cents, which reaches 1e8 and
  // so gets its second blank.
  const AmountCase cases[] = {
      {"999.99", "999.99"},          {"1000", "1 000.00"},
      {"999999.995", "1 000 000.00"}, {"-1000000", "-1000000.00"},
      {"1.5", "1.50"},               {"-0.5", "-0.50"},
      {"-0.0", "0.00"},              {"1 000", "1 000.00"},
  };
  for (const AmountCase& c : cases)
    EXPECT_EQ(FormatAmount(c.text), c.amount) << '"' << c.text << '"';
}

TEST(FormatAmount, BeyondTheGamesRangeStaysReadable) {
  // At most three blanks are inserted, so the leading group simply grows.
  EXPECT_EQ(FormatAmount("1e14"), "100000 000 000 000.00");
  EXPECT_EQ(FormatAmount("1e20"), "100000000000 000 000 000.00");
  EXPECT_EQ(FormatAmount("-1e20"), "-100000000000000000000.00");
  // No amount to show: infinities and cents that overflow a double.
  EXPECT_EQ(FormatAmount("1e999"), "0.00");
  EXPECT_EQ(FormatAmount("-1e999"), "0.00");
  EXPECT_EQ(FormatAmount("1e307"), "0.00");
  // 1e300 dollars are 303 digits of cents, plus the point and three blanks.
  EXPECT_EQ(FormatAmount("1e300").size(), 303u + 1 + 3);
}

}  // namespace
}  // namespace game
