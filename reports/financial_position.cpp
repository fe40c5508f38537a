// Main-menu item 1, also shown on every entry to the trading desk.
#include "reports/financial_position.h"

#include <string>

#include "data/net_worth.h"
#include "data/number_text.h"
#include "game/format_amount.h"
#include "game/game.h"
#include "game/visible_text.h"

namespace reports {
namespace {

constexpr std::size_t kNameColumns = 21;     // company names up to this fit the columns
constexpr std::size_t kHoldingColumns = 11;  // holding texts up to this fit the columns

// Blanks to fill `used` characters up to `width`; never fewer than none, so a
// long name or holding pushes the rest of its line right instead of failing.
std::string Fill(std::size_t used, std::size_t width) {
  return std::string(used < width ? width - used : 0, ' ');
}

std::string StockLine(const data::Stock& stock, const std::string& holding) {
  double value = data::ValueOf(holding) * data::ValueOf(stock.price);
  return game::VisibleText(stock.companyName + " " + stock.stockCode) +
         Fill(stock.companyName.size(), kNameColumns) +
         "   " + game::VisibleText(holding) + Fill(holding.size(), kHoldingColumns) + "$" +
         game::FormatAmount(data::NumberText(value));
}

}  // namespace

void ShowFinancialPosition(game::Game& game) {
  const data::Player& caller = game.Caller();
  game.ClearScreen();
  game.Colour(door::kGreen);
  game.Print("Financial Position for:  ");
  game.TitleColours();
  game.PrintLine(game::VisibleText(caller.playerName) + ".");
  game.Colour(door::kGreen);
  game.Print("-----------------------  ");
  game.Colour(door::kGreen);
  game.PrintLine(std::string(caller.playerName.size() + 1, '='));

  game.Colour(door::kMagenta);
  game.PrintLine("Stock Name:             Number held:   Value:");
  game.Colour(door::kMagenta);
  game.PrintLine("-----------             ------------   ------");
  for (int s = 1; s <= data::kStockCount; ++s) {
    game.Colour(door::kBrown);
    game.PrintLine(StockLine(game.Stock(s), caller.holdings[s - 1]));
  }
  game.PrintLine();

  game.Colour(door::kBrown);
  game.PrintLine("Cash Available:  $" + game::FormatAmount(caller.cash));
  game.UpdateCallerNetWorth();
  game.Colour(door::kBrown);
  game.PrintLine("Your current networth is:  $" +
                 game::FormatAmount(data::NumberText(game.NetWorth(game.callerRow))));
  game::Pause(game);
}

}  // namespace reports
