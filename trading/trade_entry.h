// What a purchase and a sale share: the stock list rows, the stock and
// quantity entries, the commission and the rule for storing a new value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace game {
struct Game;
}

namespace trading {

// The broker's 5%, at single precision (0.0500000007450581).
inline constexpr float kCommissionRate = 0.05f;

// "[ s]   " + stockCode + `blanks` blanks + `value`.
std::string StockListRow(int s, const std::string& stockCode, int blanks,
                         const std::string& value);

// Asks for a stock (an empty line, then `prompt` highlighted in `colour`)
// until the entry is "N" or "n" (nullopt) or its value at single precision
// lies from 1 to 15; returns that value rounded to a whole stock number.
std::optional<int> AskStockNumber(game::Game& game, int colour, std::string_view prompt);

// The value of a quantity entry at single precision. An entry beyond the
// range of a single-precision real gives 0, so it is asked again like any
// quantity of 0 or less.
float QuantityOf(std::string_view entry);

// Number text of a single-precision amount through FormatAmount.
std::string MoneyText(float amount);

// A completed trade's figures stored: the caller's cash as number text, the
// holding and the stock's shares held as bare number text.
void CompleteTrade(game::Game& game, double cash, std::string& holding, double new_holding,
                   std::string& shares_held, double new_held);

// The stock list's screen: cleared, then its two heading lines in `colour`.
void ShowStockListHeading(game::Game& game, int colour, std::string_view heading,
                          std::string_view rule);

// The trade's three figures after an empty line, in red, blue and magenta:
// each label followed by "$" and its amount.
struct TradeFigure {
  std::string_view label;
  float amount;
};
void ShowTradeFigures(game::Game& game, TradeFigure amount, TradeFigure commission,
                      TradeFigure total);

// "Sorry...there are not enough stock..." in blue and a pause.
void ShowNotEnoughStock(game::Game& game);

// "Transaction completed..." in colour 7, an empty line and a pause.
void ShowTradeCompleted(game::Game& game);

// True when the trade's new cash, holding and shares held are all finite: a
// trade whose results cannot be written as numbers is refused rather than
// stored.
bool Storable(double new_cash, double new_holding, double new_held);

}  // namespace trading
