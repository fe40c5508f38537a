// The one rule that turns a caller's entry into a stock number.
#pragma once

#include <optional>
#include <string_view>

namespace game {

// The entry's value at single precision when it lies from 1 to 15, rounded
// to the nearest whole number (halves away from zero); nullopt otherwise,
// also for an entry beyond the range of a single-precision real.
std::optional<int> StockNumberOf(std::string_view entry);

}  // namespace game
