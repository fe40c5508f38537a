// FormatAmount: the one way an amount of money is shown to the caller.
#include "game/format_amount.h"

#include <charconv>
#include <cmath>

#include "data/number_text.h"

namespace game {

std::string FormatAmount(std::string_view text) {
  // Whole cents, halves up: -0.125 gives -12 cents.
  const double cents = std::floor(data::ValueOf(text) * 100.0 + 0.5);
  if (cents == 0 || !std::isfinite(cents)) return "0.00";

  // Every finite double is a whole number of at most 309 digits here; its
  // exact digits keep amounts past the game's range readable.
  char digits[320];
  char* end = std::to_chars(digits, digits + sizeof digits, std::fabs(cents),
                                  std::chars_format::fixed, 0)
                        .ptr;
  std::string amount(digits, end);
  if (amount.size() < 3) amount.insert(0, 3 - amount.size(), '0');
  amount.insert(amount.size() - 2, 1, '.');

  if (cents < 0) return "-" + amount;
  // Right to left, so the places counted from the right stay put.
  const std::size_t size = amount.size();
  if (cents >= 1e5) amount.insert(size - 6, 1, ' ');
  if (cents >= 1e8) amount.insert(size - 9, 1, ' ');
  if (cents >= 1e11) amount.insert(size - 12, 1, ' ');
  return amount;
}

}  // namespace game
