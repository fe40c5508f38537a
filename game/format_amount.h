// Amounts as the caller sees them: two decimals, blanks between groups of
// three digits for positive amounts ("1 234 567.89", "-1234.50", "0.00").
#pragma once

#include <string>
#include <string_view>

namespace game {

// Takes the value of `text` (data::ValueOf), rounds it to whole cents with
// halves going up (also for negative amounts: -0.125 gives "-0.12") and
// writes the amount. Amounts beyond the game's range (10^14 dollars and
// more) follow the same rule with the exact digits of the cents as a double
// holds them, so they stay readable though their last digits are the
// double's. A value with no amount to show, an infinity (from a text such as
// "1e999") or one whose cents overflow a double (beyond about 1.8E+306),
// shows "0.00", as a text without a number does.
std::string FormatAmount(std::string_view text);

}  // namespace game
