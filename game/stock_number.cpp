// The stock number of an entry, as every prompt for a stock takes it.
#include "game/stock_number.h"

#include "data/number_text.h"
#include "data/tables.h"

namespace game {

std::optional<int> StockNumberOf(std::string_view entry) {
  const float value = data::SingleValueOf(entry);
  // Written so that an infinite or not-a-number value fails the test too.
  if (value >= 1 && value <= data::kStockCount) return static_cast<int>(data::RoundToWhole(value));
  return std::nullopt;
}

}  // namespace game
