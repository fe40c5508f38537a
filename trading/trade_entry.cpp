// The entry rules and row layout shared by purchase and sale.
#include "trading/trade_entry.h"

#include <cmath>
#include <limits>

#include "data/number_text.h"
#include "flow/format_amount.h"
#include "flow/game.h"

namespace trading {

// Entries beyond the range of a float become +/-infinity on conversion, which
// the range tests then refuse; that needs IEEE floating point.
static_assert(std::numeric_limits<float>::is_iec559);

std::string StockListRow(int s, const std::string& stockCode, int blanks,
                         const std::string& value) {
  std::string number = (s < 10 ? " " : "") + std::to_string(s);
  return "[" + number + "]   " + stockCode + std::string(static_cast<std::size_t>(blanks), ' ') +
         value;
}

std::optional<int> AskStockNumber(flow::Game& game, int colour, std::string_view prompt) {
  for (;;) {
    game.PrintLine();
    game.Colour(colour);
    std::string entry = game.InputKeys(prompt);
    if (entry == "N" || entry == "n") return std::nullopt;
    float stock_number = data::SingleValueOf(entry);
    // Written so that an infinite value fails the test too.
    if (stock_number >= 1 && stock_number <= 15)
      return static_cast<int>(data::RoundToWhole(stock_number));
  }
}

float QuantityOf(std::string_view entry) {
  float quantity = data::SingleValueOf(entry);
  return std::isfinite(quantity) ? quantity : 0.0f;
}

std::string MoneyText(float amount) { return flow::FormatAmount(data::NumberText(amount)); }

bool Storable(double a, double b, double c) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

void CompleteTrade(flow::Game& game, double cash, std::string& holding, double new_holding,
                   std::string& shares_held, double new_held) {
  game.Colour(door::kWhite);
  game.PrintLine("Transaction completed...");
  game.Caller().cash = data::NumberText(cash);
  holding = data::BareNumberText(new_holding);
  shares_held = data::BareNumberText(new_held);
  game.PrintLine();
  flow::Pause(game);
}

}  // namespace trading
