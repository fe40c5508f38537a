// The small market that unit tests start from.
#include "tests/support/test_game.h"

namespace testing_support {

// Builds table rows in memory, with numbers held as text just as the data structs keep them. The
// prices are flat and nobody holds shares, so a test changes only the fields it is about.
data::StockTable SimpleStocks() {
  data::StockTable stocks;
  for (int s = 1; s <= data::kStockCount; ++s) {
    data::Stock& st = stocks[s - 1];
    st.companyName = "Company " + std::to_string(s);
    // Pads to two digits: stock 9 is "C09", stock 10 is "C10".
    st.stockCode = (s < 10 ? "C0" : "C") + std::to_string(s);
    st.sharesIssued = "10000";
    st.sharesHeld = "0";
    for (std::string* f : {&st.highPrice, &st.lowPrice, &st.price, &st.price1DayAgo,
                           &st.price2DaysAgo, &st.price3DaysAgo, &st.price4DaysAgo})
      *f = "10";
    st.dayChange = "0";
    st.trend = "0";
  }
  return stocks;
}

data::Player SimplePlayer(const std::string& name, const std::string& cash) {
  data::Player p;
  p.playerName = name;
  p.cash = cash;
  p.lastCallDate = "01-01-2027";
  p.holdings.fill("0");
  return p;
}

}  // namespace testing_support
