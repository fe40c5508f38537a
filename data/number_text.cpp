// The value of a text and the number texts the game writes.
//
// Both directions go through std::from_chars / std::to_chars, which are exact
// (correctly rounded) and, unlike strtod and printf, never follow the locale:
// a decimal comma here would break every data file.
#include "data/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace data {
namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a text left to right, stepping over blanks wherever they stand.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // The next character that is not a blank, or '\0' at the end.
  char Peek() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void Next() { ++pos_; }
  std::size_t Mark() const { return pos_; }
  void Reset(std::size_t mark) { pos_ = mark; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// More significant digits than a double can ever need to be rounded
// correctly (767); the ones beyond are folded into one sticky digit.
constexpr std::size_t kKeptDigits = 800;

// A decimal number as 0.<digits> x 10^exponent, digits without leading zeros.
struct Decimal {
  std::array<char, 2 + kKeptDigits + 1 + 24> text;  // "0.", digits, "e", exponent
  std::size_t count = 0;
  std::int64_t exponent = 0;
  bool negative = false;
  bool sticky = false;  // a non-zero digit was dropped

  void Add(char digit) {
    if (count < kKeptDigits) {
      text[2 + count++] = digit;
    } else if (digit != '0') {
      sticky = true;
    }
  }
};

// Reads the optional exponent; leaves the scanner where it was when the
// letter is not followed by a signed whole number.
std::int64_t ReadExponent(Scanner& in) {
  const std::size_t mark = in.Mark();
  const char letter = in.Peek();
  if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd') return 0;
  in.Next();
  bool negative = false;
  if (in.Peek() == '+' || in.Peek() == '-') {
    negative = in.Peek() == '-';
    in.Next();
  }
  if (!IsDigit(in.Peek())) {
    in.Reset(mark);
    return 0;
  }
  // Saturates far beyond any exponent that still gives a finite non-zero value.
  constexpr std::int64_t kCap = 1'000'000'000;
  std::int64_t value = 0;
  while (IsDigit(in.Peek())) {
    value = std::min<std::int64_t>(kCap, value * 10 + (in.Peek() - '0'));
    in.Next();
  }
  return negative ? -value : value;
}

// Reads the leading number; false when the text does not start with one.
bool ReadDecimal(std::string_view text, Decimal& number) {
  Scanner in(text);
  if (in.Peek() == '+' || in.Peek() == '-') {
    number.negative = in.Peek() == '-';
    in.Next();
  }
  bool any_digit = false;
  for (; IsDigit(in.Peek()); in.Next()) {
    any_digit = true;
    if (number.count == 0 && in.Peek() == '0') continue;
    number.Add(in.Peek());
    ++number.exponent;
  }
  if (in.Peek() == '.') {
    in.Next();
    for (; IsDigit(in.Peek()); in.Next()) {
      any_digit = true;
      if (number.count == 0 && in.Peek() == '0') {
        --number.exponent;
        continue;
      }
      number.Add(in.Peek());
    }
  }
  if (!any_digit) return false;
  number.exponent += ReadExponent(in);
  return true;
}

double ValueOfDecimal(Decimal& number) {
  if (number.sticky) {
    number.text[2 + number.count++] = '1';
  } else {
    while (number.count > 0 && number.text[2 + number.count - 1] == '0') --number.count;
  }
  if (number.count == 0) return 0.0;
  // 0.1 x 10^310 is past the largest double, 10^-330 below the smallest.
  if (number.exponent > 310) return std::numeric_limits<double>::infinity();
  if (number.exponent < -330) return 0.0;
  number.text[0] = '0';
  number.text[1] = '.';
  char* end = number.text.data() + 2 + number.count;
  *end++ = 'e';
  end = std::to_chars(end, number.text.data() + number.text.size(), number.exponent).ptr;
  double value = 0.0;
  const auto result = std::from_chars(number.text.data(), end, value);
  if (result.ec == std::errc::result_out_of_range)
    return number.exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return value;
}

// Writes `value` with at most `digits` significant digits, in plain digits
// when its rounded decimal exponent lies in [-2, plain_limit).
template <class Real>
std::string Format(Real value, int digits, int plain_limit) {
  if (std::isnan(value)) return " nan";
  if (std::isinf(value)) return value > 0 ? " inf" : "-inf";
  if (value == 0) return " 0";

  // "-d.ddddde+XX": the digits rounded once, exactly.
  char scientific[48];
  const auto done = std::to_chars(scientific, scientific + sizeof scientific, value,
                                  std::chars_format::scientific, digits - 1);
  const char* p = scientific;
  const bool negative = *p == '-';
  if (negative) ++p;
  char mantissa[24];
  int count = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') mantissa[count++] = *p;
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+'), done.ptr, exponent);
  while (count > 1 && mantissa[count - 1] == '0') --count;

  std::string text;
  text.reserve(32);
  text += negative ? '-' : ' ';
  if (exponent >= -2 && exponent < plain_limit) {
    if (exponent >= 0) {
      for (int k = 0; k <= exponent; ++k) text += k < count ? mantissa[k] : '0';
      if (count > exponent + 1) {
        text += '.';
        text.append(mantissa + exponent + 1, mantissa + count);
      }
    } else {
      text += '.';
      text.append(static_cast<std::size_t>(-exponent - 1), '0');
      text.append(mantissa, mantissa + count);
    }
    return text;
  }
  text += mantissa[0];
  if (count > 1) {
    text += '.';
    text.append(mantissa + 1, mantissa + count);
  }
  text += 'E';
  text += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) text += '0';
  char power[8];
  text.append(power, std::to_chars(power, power + sizeof power, magnitude).ptr);
  return text;
}

std::string Bare(std::string text) {
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

}  // namespace

double ValueOf(std::string_view text) {
  Decimal number;
  if (!ReadDecimal(text, number)) return 0.0;
  const double magnitude = ValueOfDecimal(number);
  if (magnitude == 0) return 0.0;
  return number.negative ? -magnitude : magnitude;
}

std::string NumberText(float value) { return Format(value, 7, 7); }
std::string NumberText(double value) { return Format(value, 16, 16); }

std::string BareNumberText(float value) { return Bare(NumberText(value)); }
std::string BareNumberText(double value) { return Bare(NumberText(value)); }

double RoundToWhole(double value) { return std::round(value); }

// Values beyond the range of a float become +/-infinity here, which every
// range test then refuses; that needs IEEE floating point.
static_assert(std::numeric_limits<float>::is_iec559);

float ToSingle(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

float SingleValueOf(std::string_view text) { return ToSingle(ValueOf(text)); }

}  // namespace data
