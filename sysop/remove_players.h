// Taking players out of the game so that the books still balance.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/tables.h"

namespace sysop {

struct Removal {
  std::vector<std::string> names;       // the players removed, in table order
  double shares_returned = 0;           // their holdings, all stocks together
  std::vector<std::string> corrections;  // stocks whose books were off before
};

// Removes every row for which `leaves` is true; the others keep their
// order (the ranking of the last call). Afterwards every stock's sharesHeld
// is the sum of the remaining holdings: one whose value changes gets it as
// bare number text, as a sale writes it; the others keep their text. A
// stock whose sharesHeld did not match its holdings before is named in
// `corrections`.
Removal RemovePlayers(data::StockTable& stocks, data::PlayerTable& players,
                      const std::function<bool(const data::Player&)>& leaves);

// Days from date text `from` to date text `to` ("MM-DD-YYYY"); none when
// either is not a date.
std::optional<long> DaysBetween(const std::string& from, const std::string& to);

}  // namespace sysop
