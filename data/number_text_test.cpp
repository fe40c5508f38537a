// Tests of the value of a text and of the number texts.
#include "data/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace data {
namespace {

// Checks the conversion between number texts and values in both directions. Fixed tables hold the
// edge cases, while random loops compare the results with the C library's strtod, strtof and
// snprintf. Each generator starts from a constant seed, so the same build draws the same inputs on
// every run. The round-trip tests write a value, read it back and compare exactly, with 7 digits
// for float and 16 for double.
constexpr double kInf = std::numeric_limits<double>::infinity();

struct ValueCase {
  const char* text;
  double value;
};

TEST(ValueOf, ReadsTheLongestLeadingNumber) {
  const ValueCase cases[] = {
      {"", 0},           {"abc", 0},         {"+", 0},           {"-", 0},
      {".", 0},          {"-.", 0},          {"0", 0},           {" 12", 12},
      {"12 ", 12},       {"1 2", 12},        {" -  3", -3},      {"+5", 5},
      {"-3.25", -3.25},  {".5", 0.5},        {"5.", 5},          {"-.5", -0.5},
      {"1e5", 1e5},      {"2D3", 2000},      {"2d-3", 0.002},    {"1E+2", 100},
      {"1 E - 2", 0.01}, {"5E", 5},          {"5E+", 5},         {"5Ex", 5},
      {"5D-", 5},        {"12abc", 12},      {"1.5.3", 1.5},     {"1,5", 1},
      {"--5", 0},        {"+-5", 0},         {"0x10", 0},        {"inf", 0},
      {"nan", 0},        {"\t7", 7},         {"007.50", 7.5},    {"0.000", 0},
      {" 1.234568E+07", 12345680},           {" 1E-03", 0.001},  {"1e999", kInf},
      {"-1e999", -kInf}, {"1e-999", 0},      {"0e999999", 0},    {"1e99999999999999999999", kInf},
      {"1e-99999999999999999999", 0},        {"-0", 0},
      // The edge of the double range: the largest finite value, and past it.
      {"1e308", 1e308},  {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"1.8e308", kInf},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(ValueOf(c.text), c.value) << '"' << c.text << '"';
}

// The table above cannot catch a negative zero, because -0.0 == 0.0 holds; only signbit tells them
// apart. The first text is a written zero, the second a value too small for a double.
TEST(ValueOf, ZeroIsNeverNegative) {
  EXPECT_FALSE(std::signbit(ValueOf("-0")));
  EXPECT_FALSE(std::signbit(ValueOf("-1e-999")));
}

// Random decimal texts in strtod's own grammar, with many digits and
// exponents that reach past both ends of the double range.
std::string RandomDecimal(std::mt19937_64& rng) {
  std::string text;
  if (rng() % 2) text += '-';
  const int int_digits = static_cast<int>(rng() % 25);
  const int frac_digits = static_cast<int>(rng() % 25);
  for (int k = 0; k < int_digits; ++k) text += static_cast<char>('0' + rng() % 10);
  // Without whole digits a point and at least one digit after it are forced, so the text always
  // holds a number strtod can read.
  if (frac_digits > 0 || int_digits == 0) {
    text += '.';
    for (int k = 0; k < std::max(frac_digits, 1); ++k) text += static_cast<char>('0' + rng() % 10);
  }
  // Exponents run from -350 to 349, so some texts overflow to infinity and others vanish to 0.
  if (rng() % 2) text += "e" + std::to_string(static_cast<int>(rng() % 700) - 350);
  return text;
}

TEST(ValueOf, IsCorrectlyRoundedLikeStrtod) {
  std::mt19937_64 rng(1);
  for (int k = 0; k < 20000; ++k) {
    const std::string text = RandomDecimal(rng);
    const double expected = std::strtod(text.c_str(), nullptr);
    // The same text with blanks sprinkled in and the exponent written with D.
    std::string spread;
    for (char c : text) {
      if (rng() % 4 == 0) spread += ' ';
      // The only letter in the text is the exponent's 'e', so no other character is changed by the
      // swap.
      spread += c == 'e' ? 'D' : c;
    }
    ASSERT_EQ(ValueOf(text), expected) << text;
    // strtod knows neither inner blanks nor a D exponent, so the spread text is compared with the
    // plain one, which has just been matched against strtod.
    ASSERT_EQ(ValueOf(spread), ValueOf(text)) << spread;
  }
}

TEST(ValueOf, LongMantissasRoundCorrectly) {
  // Just above the halfway point between 1 and the next double, decided by a
  // digit far beyond the first 800.
  const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
  // The halfway text is exactly 1 + 2^-53, a tie that goes to the even neighbour 1.0. A single 1
  // after a thousand more zeros breaks the tie upwards, so digits may not simply be dropped after
  // some limit.
  const std::string above = halfway + std::string(1000, '0') + "1";
  EXPECT_EQ(ValueOf(halfway), 1.0);
  EXPECT_EQ(ValueOf(above), std::nextafter(1.0, 2.0));
  // The 1 stands at the 401st decimal place, so 1e401 brings it back to exactly 1. Working out
  // 1e-401 first would already have lost it to 0.
  EXPECT_EQ(ValueOf("0." + std::string(400, '0') + "1e401"), 1.0);
  EXPECT_EQ(ValueOf(std::string(400, '0') + "25"), 25.0);
}

struct FloatCase {
  float value;
  const char* text;
};

TEST(NumberText, SinglePrecision) {
  const FloatCase cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {0.5f, " .5"},
      {20.0f, " 20"},
      {-3.25f, "-3.25"},
      {100.0f, " 100"},
      {0.1f, " .1"},
      {1.0f / 3, " .3333333"},
      {52.34f, " 52.34"},
      {123456.7f, " 123456.7"},
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {-12345678.0f, "-1.234568E+07"},
      {1e9f, " 1E+09"},  // the exponent has two digits up to 9 and past it
      {1e10f, " 1E+10"},
      {0.01f, " .01"},  // just below 0.01, rounded up into plain digits
      {std::nextafter(0.01f, 0.0f), " 9.999999E-03"},
      {0.0123f, " .0123"},
      {0.00999f, " 9.99E-03"},
      {0.001f, " 1E-03"},
      {-0.004f, "-4E-03"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {std::numeric_limits<float>::infinity(), " inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), " nan"},
  };
  for (const FloatCase& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

struct DoubleCase {
  double value;
  const char* text;
};

TEST(NumberText, DoublePrecision) {
  // The sum 0.1 + 0.2 is held as about 0.30000000000000004; its 17th digit is rounded away, which
  // leaves .3.
  const DoubleCase cases[] = {
      {0.0, " 0"},
      {0.1 + 0.2, " .3"},
      {2.0 / 3, " .6666666666666666"},
      {12345.67, " 12345.67"},
      {-0.125, "-.125"},
      {1000.1, " 1000.1"},
      {1e15, " 1000000000000000"},
      {1234567890123456.0, " 1234567890123456"},
      {1e16, " 1E+16"},
      {12345678901234567.0, " 1.234567890123457E+16"},
      {0.001, " 1E-03"},
      {0.009999999999999999, " 9.999999999999998E-03"},
      {1e300, " 1E+300"},
      {-1e-300, "-1E-300"},
      {std::numeric_limits<double>::max(), " 1.797693134862316E+308"},
      {std::numeric_limits<double>::denorm_min(), " 4.940656458412465E-324"},
  };
  for (const DoubleCase& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberText, BareDropsOnlyTheBlank) {
  EXPECT_EQ(BareNumberText(0.5f), ".5");
  EXPECT_EQ(BareNumberText(0.0f), "0");
  EXPECT_EQ(BareNumberText(-2.0), "-2");
  EXPECT_EQ(BareNumberText(1e20), "1E+20");
}

// `value` rounded to `digits` significant digits by the C library.
double RoundedBy(double value, int digits) {
  char text[64];
  // The %e form puts one digit before the point, so digits - 1 after it make `digits` in all:
  // 1234567.8 at 7 gives 1.234568e+06.
  std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  return std::strtod(text, nullptr);
}

// The text stands for the value rounded to 7 (16) significant digits, and
// writing what it reads back gives the same text again.
TEST(NumberText, ReadsBackAsTheRoundedValue) {
  std::mt19937_64 rng(2);
  for (int k = 0; k < 50000; ++k) {
    // Raw random bits reach every kind of float, subnormals included. Infinities and NaN are
    // skipped because their texts read back as 0.
    const float single = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (std::isfinite(single)) {
      const std::string text = NumberText(single);
      const float back = static_cast<float>(ValueOf(text));
      // Both sides are narrowed from a double to a float, so they round in the same way and can be
      // compared exactly.
      ASSERT_EQ(back, static_cast<float>(RoundedBy(single, 7))) << text;
      ASSERT_EQ(NumberText(back), text);
    }
    const double wide = std::bit_cast<double>(rng());
    if (std::isfinite(wide)) {
      const std::string text = NumberText(wide);
      const double back = ValueOf(text);
      ASSERT_EQ(back, RoundedBy(wide, 16)) << text;
      ASSERT_EQ(NumberText(back), text);
    }
  }
}

// Every value that is the nearest one to a decimal of at most 7 (16)
// significant digits, money amounts among them, comes back exactly.
TEST(NumberText, ShortDecimalsComeBackExactly) {
  std::mt19937_64 rng(3);
  char text[64];
  for (int k = 0; k < 50000; ++k) {
    // At most 9,999,999 cents, or 99999.99, keeps the amount within 7 significant digits.
    const long long cents = static_cast<long long>(rng() % 10'000'000);
    // The sign is written as text because cents / 100 is 0 for small amounts and could not carry
    // it: 5 cents becomes "-0.05".
    std::snprintf(text, sizeof text, "%s%lld.%02lld", k % 3 ? "" : "-", cents / 100, cents % 100);
    const float single = std::strtof(text, nullptr);
    ASSERT_EQ(static_cast<float>(ValueOf(NumberText(single))), single) << text;

    const long long wide_cents = static_cast<long long>(rng() % 10'000'000'000'000'000);
    std::snprintf(text, sizeof text, "%lld.%02lld", wide_cents / 100, wide_cents % 100);
    const double wide = std::strtod(text, nullptr);
    ASSERT_EQ(ValueOf(NumberText(wide)), wide) << text;

    // Huge and tiny ones: seven (sixteen) random digits at any exponent.
    const int exponent = static_cast<int>(rng() % 80) - 45;
    std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(rng() % 10'000'000),
                  exponent);
    const float scaled = std::strtof(text, nullptr);
    // Leaves out infinity, which would read back as 0, along with zero and subnormal values.
    if (std::isnormal(scaled)) {
      ASSERT_EQ(static_cast<float>(ValueOf(NumberText(scaled))), scaled) << text;
    }
    // Exponents from -300 to 279 keep a nonzero value between 1e-300 and 1e295, well inside the
    // normal double range, so no filter is needed here.
    std::snprintf(text, sizeof text, "%llue%d",
                  static_cast<unsigned long long>(rng() % 10'000'000'000'000'000),
                  static_cast<int>(rng() % 580) - 300);
    const double scaled_wide = std::strtod(text, nullptr);
    ASSERT_EQ(ValueOf(NumberText(scaled_wide)), scaled_wide) << text;
  }
}

TEST(RoundToWhole, HalvesGoAwayFromZero) {
  // Rounding halves to even would give 2 here.
  EXPECT_EQ(RoundToWhole(2.5), 3);
  EXPECT_EQ(RoundToWhole(-2.5), -3);
  EXPECT_EQ(RoundToWhole(2.4999), 2);
  EXPECT_EQ(RoundToWhole(-0.4), 0);
  EXPECT_EQ(RoundToWhole(0.5), 1);
  // 1e20 does not fit a 64-bit integer, so the rounding must not pass through one.
  EXPECT_EQ(RoundToWhole(1e20), 1e20);
}

}  // namespace
}  // namespace data

namespace {

TEST(SingleValue, BeyondTheFloatRangeIsInfinite) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<std::string, float>> cases = {
      {"1e40", inf}, {"-1e40", -inf}, {std::string(300, '9'), inf}, {"2.5", 2.5f},
      {"3.4e38", 3.4e38f}, {"1e-50", 0.0f}, {"abc", 0.0f},
      // The largest float itself is no overflow.
      {"3.4028234663852886e38", std::numeric_limits<float>::max()},
      {"-3.4028234663852886e38", -std::numeric_limits<float>::max()}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(data::SingleValueOf(text), expected) << text;
}

}  // namespace
