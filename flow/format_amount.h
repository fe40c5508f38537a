// Amounts as the caller sees them: two decimals, blanks between groups of
// three digits for positive amounts ("1 234 567.89", "-1234.50", "0.00").
#pragma once

#include <string>
#include <string_view>

namespace flow {

// Takes the value of `text` (data::ValueOf), rounds it to whole cents with
// halves going up (also for negative amounts) and writes the amount.
// Values too large to be counted in cents by a double, and non-finite ones,
// show as "0.00"... see format_amount.cpp for the exact rule.
std::string FormatAmount(std::string_view text);

}  // namespace flow
