// The value of a text, and number text read back: any text has a value
// that is no NaN; a finite value written as number text reads back as
// itself (to the digits kept), and an amount is shown as digits, blanks, a
// sign and two decimals.
#include <cmath>
#include <string>

#include "data/number_text.h"
#include "game/format_amount.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Within the digits kept, and within half the smallest step of the type
// (subnormal values have fewer digits of their own).
bool ReadsBack(double value, double back, double digits, double smallest) {
  return std::fabs(back - value) <= digits * std::fabs(value) + smallest;
}

void RequireAmount(const std::string& amount) {
  const auto point = amount.size() >= 3 ? amount.size() - 3 : 0;
  fuzz::Require(amount.size() >= 4 && amount[point] == '.', "amount without two decimals: " + amount);
  for (std::size_t i = 0; i < amount.size(); ++i) {
    const char c = amount[i];
    const bool ok = (c >= '0' && c <= '9') || (c == ' ' && i > 0 && i < point) ||
                    (c == '-' && i == 0) || i == point;
    fuzz::Require(ok, "amount holds \"" + std::string(1, c) + "\": " + amount);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const double value = data::ValueOf(text);
  fuzz::Require(!std::isnan(value), "value of a text is NaN");
  fuzz::Require(!(value == 0 && std::signbit(value)), "value of a text is -0");
  if (std::isfinite(value)) {
    const std::string written = data::NumberText(value);
    fuzz::Require(ReadsBack(value, data::ValueOf(written), 1e-15, 5e-324), "double reads back as other: " + written);
    fuzz::Require(data::ValueOf(data::BareNumberText(value)) == data::ValueOf(written),
                  "bare number text reads other than number text");
  }
  const float single = data::SingleValueOf(text);
  if (std::isfinite(single)) {
    const std::string written = data::NumberText(single);
    fuzz::Require(ReadsBack(single, data::SingleValueOf(written), 1e-6, 1e-45),
                  "single reads back as other: " + written);
  }
  RequireAmount(game::FormatAmount(text));
  return 0;
}
