// The net worth rule shared by loading, the main menu and the reports.
#include "data/net_worth.h"

#include "data/number_text.h"

namespace data {

float NetWorthOf(const StockTable& stocks, const Player& player) {
  return NetWorthOf(PriceValuesOf(stocks), player);
}

PriceValues PriceValuesOf(const StockTable& stocks) {
  PriceValues prices{};
  for (int s = 0; s < kStockCount; ++s) prices[s] = ValueOf(stocks[s].price);
  return prices;
}

float NetWorthOf(const PriceValues& prices, const Player& player) {
  float total = SingleValueOf(player.cash);
  for (int s = 0; s < kStockCount; ++s) {
    double value = ValueOf(player.holdings[s]) * prices[s];
    total = ToSingle(static_cast<double>(total) + value);
  }
  return total;
}

}  // namespace data
