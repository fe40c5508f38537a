// A player's net worth: cash plus holdings at today's prices.
#pragma once

#include "data/tables.h"

namespace data {

// Starts from the value of `cash` at single precision and adds, for stocks
// 1 to 15 in order, holding x price (multiplied in double precision), the
// running total rounded to single precision after each addition.
float NetWorthOf(const StockTable& stocks, const Player& player);

}  // namespace data
