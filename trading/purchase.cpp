// Buying stock: the shares available, the advised maximum, cost plus 5%.
#include <cmath>
#include <string>

#include "data/number_text.h"
#include "game/game.h"
#include "game/visible_text.h"
#include "trading/trade_entry.h"
#include "trading/trading_desk.h"

namespace trading {
namespace {

// 1 / 1.05 with 1.05 taken at single precision (1.0499999523162842), so the
// advised maximum allows for the commission the way the cost check does.
constexpr double kAfterCommission = 0.9523809956314903;

// A failed order raises the price by the single-precision value of 0.1.
constexpr double kFailedOrderRise = static_cast<double>(0.1f);

double SharesAvailable(const data::Stock& stock) {
  return data::ValueOf(stock.sharesIssued) - data::ValueOf(stock.sharesHeld);
}

// Whole shares the cash pays for, commission included; advice only. A price
// of 0 (or one so small that the quotient overflows) would make it infinite
// or undefined, and then the advice is 0.
double AdvisedMaximum(const std::string& cash, const std::string& price) {
  double most = std::floor(data::ValueOf(cash) / data::ValueOf(price) * kAfterCommission);
  return std::isfinite(most) ? most + 0.0 : 0.0;  // + 0.0 turns -0 into 0
}

void ShowSharesAvailable(game::Game& game) {
  game.ClearScreen();
  game.Colour(door::kCyan);
  game.PrintLine("STOCK CODE               # AVAILABLE");
  game.Colour(door::kCyan);
  game.PrintLine("----------               -----------");
  for (int s = 1; s <= data::kStockCount; ++s) {
    const data::Stock& stock = game.Stock(s);
    game.Colour(door::kRed);
    game.PrintKeysLine(
        StockListRow(s, game::VisibleText(stock.stockCode), 15,
                     data::NumberText(SharesAvailable(stock))));
  }
}

float AskPurchaseQuantity(game::Game& game, const data::Stock& stock) {
  for (;;) {
    game.PrintLine();
    game.Colour(door::kCyan);
    double most = AdvisedMaximum(game.Caller().cash, stock.price);
    game.PrintLine("You can purchase up to " + data::NumberText(most) + " stocks.");
    game.Colour(door::kCyan);
    float quantity = QuantityOf(game.Input("How many stocks do you wish to purchase? "));
    if (quantity > 0) return quantity;
  }
}

// The failed order's rise stays in the price. A price text already beyond
// the range of a double is left as it is rather than written as "inf".
void RaisePrice(data::Stock& stock) {
  double raised = data::ValueOf(stock.price) + kFailedOrderRise;
  if (std::isfinite(raised)) stock.price = data::NumberText(raised);
}

}  // namespace

void PurchaseStock(game::Game& game) {
  ShowSharesAvailable(game);
  std::optional<int> s = AskStockNumber(game, door::kBlue, "Purchase which stock [N for none]? ");
  if (!s) return;
  data::Stock& stock = game.Stock(*s);
  float quantity = AskPurchaseQuantity(game, stock);

  if (quantity > SharesAvailable(stock)) {
    game.Colour(door::kBlue);
    game.PrintLine("Sorry...there are not enough stock available for that transaction...");
    RaisePrice(stock);
    game::Pause(game);
    return;
  }

  float cost = data::ToSingle(quantity * data::ValueOf(stock.price));
  float commission = cost * kCommissionRate;
  float total_cost = cost + commission;
  game.PrintLine();
  game.Colour(door::kRed);
  game.PrintLine("The cost would be...$" + MoneyText(cost));
  game.Colour(door::kBlue);
  game.PrintLine("The commission is...$" + MoneyText(commission));
  game.Colour(door::kMagenta);
  game.PrintLine("For a total cost....$" + MoneyText(total_cost));

  data::Player& caller = game.Caller();
  std::string& holding = caller.holdings[*s - 1];
  double cash = data::ValueOf(caller.cash);
  double new_cash = cash - total_cost;
  double new_holding = data::ValueOf(holding) + quantity;
  double new_held = data::ValueOf(stock.sharesHeld) + quantity;
  // A cost beyond single precision is more money than anyone has.
  if (total_cost > cash || !Storable(new_cash, new_holding, new_held)) {
    game.PrintLine();
    game.Colour(door::kBlue);
    game.PrintLine("You don't have that kind of money");
    game::Pause(game);
    return;
  }

  game.PrintLine();
  CompleteTrade(game, new_cash, holding, new_holding, stock.sharesHeld, new_held);
}

}  // namespace trading
