// The entry rules and row layout shared by purchase and sale.
#include "trading/trade_entry.h"

#include <cmath>
#include <limits>

#include "data/number_text.h"
#include "game/format_amount.h"
#include "game/game.h"
#include "game/stock_number.h"

namespace trading {

std::string StockListRow(int s, const std::string& stockCode, int blanks,
                         const std::string& value) {
  // A blank before a one-digit number keeps the later columns in line: 9 gives "[ 9]" and 10 gives
  // "[10]".
  std::string number = (s < 10 ? " " : "") + std::to_string(s);
  return "[" + number + "]   " + stockCode + std::string(static_cast<std::size_t>(blanks), ' ') +
         value;
}

std::optional<int> AskStockNumber(game::Game& game, int colour, std::string_view prompt) {
  for (;;) {
    game.PrintLine();
    game.Colour(colour);
    std::string entry = game.InputKeys(prompt);
    if (entry == "N" || entry == "n") return std::nullopt;
    // An entry that yields no stock number falls through to another pass, so the empty line and
    // the prompt are printed again.
    if (const std::optional<int> s = game::StockNumberOf(entry)) return s;
  }
}

// Infinity and not-a-number both become 0 here, so a caller needs just one test, quantity > 0, to
// turn down every unusable entry.
float QuantityOf(std::string_view entry) {
  float quantity = data::SingleValueOf(entry);
  return std::isfinite(quantity) ? quantity : 0.0f;
}

std::string MoneyText(float amount) { return game::FormatAmount(data::NumberText(amount)); }

bool Storable(double new_cash, double new_holding, double new_held) {
  return std::isfinite(new_cash) && std::isfinite(new_holding) && std::isfinite(new_held);
}

// It checks nothing itself, so Storable must have passed for these same three values first.
// `holding` and `shares_held` are written in place: a sale passes the table fields themselves and
// calls this inside its ChangeTables step. The two formats differ in the stored text: cash of 5095
// is kept as " 5095" with a leading blank, a holding of 0 as "0".
void CompleteTrade(game::Game& game, double cash, std::string& holding, double new_holding,
                   std::string& shares_held, double new_held) {
  game.Caller().cash = data::NumberText(cash);
  holding = data::BareNumberText(new_holding);
  shares_held = data::BareNumberText(new_held);
}

void ShowStockListHeading(game::Game& game, int colour, std::string_view heading,
                          std::string_view rule) {
  game.ClearScreen();
  game.Colour(colour);
  game.PrintLine(heading);
  game.Colour(colour);
  game.PrintLine(rule);
}

// The labels carry their own dots and the "$" follows directly, so the caller must pad them to
// equal length for the amounts to line up.
void ShowTradeFigures(game::Game& game, TradeFigure amount, TradeFigure commission,
                      TradeFigure total) {
  game.PrintLine();
  game.Colour(door::kRed);
  game.PrintLine(std::string(amount.label) + "$" + MoneyText(amount.amount));
  game.Colour(door::kBlue);
  game.PrintLine(std::string(commission.label) + "$" + MoneyText(commission.amount));
  game.Colour(door::kMagenta);
  game.PrintLine(std::string(total.label) + "$" + MoneyText(total.amount));
}

void ShowNotEnoughStock(game::Game& game) {
  game.Colour(door::kBlue);
  game.PrintLine("Sorry...there are not enough stock available for that transaction...");
  game::Pause(game);
}

void ShowTradeCompleted(game::Game& game) {
  game.Colour(door::kWhite);
  game.PrintLine("Transaction completed...");
  game.PrintLine();
  game::Pause(game);
}

}  // namespace trading
