// A player's net worth: cash plus holdings at today's prices.
//
// Loading, the main menu and the financial position all use this one rule,
// so the ranking and every screen agree to the last bit.
#pragma once

#include <array>

#include "data/tables.h"

namespace data {

// Starts from the value of `cash` at single precision; for stocks 1 to 15 in
// order adds the value of the holding times the value of `price` (the product
// and the addition in double precision) and rounds the running total back to
// single precision after each addition.
float NetWorthOf(const StockTable& stocks, const Player& player);

// The value of each stock's price, read once for the net worths of many
// players, and the same rule against them.
using PriceValues = std::array<double, kStockCount>;
PriceValues PriceValuesOf(const StockTable& stocks);
float NetWorthOf(const PriceValues& prices, const Player& player);

}  // namespace data
