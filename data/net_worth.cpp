// The net worth rule shared by loading, the main menu and the reports.
#include "data/net_worth.h"

#include "data/number_text.h"

namespace data {

float NetWorthOf(const StockTable& stocks, const Player& player) {
  float total = SingleValueOf(player.cash);
  for (int s = 0; s < kStockCount; ++s) {
    double value = ValueOf(player.holdings[s]) * ValueOf(stocks[s].price);
    total = ToSingle(static_cast<double>(total) + value);
  }
  return total;
}

}  // namespace data
