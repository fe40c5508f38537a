// Buying stock: the shares available, the advised maximum, cost plus 5%.
#include <cmath>
#include <string>

#include "data/number_text.h"
#include "game/failure.h"
#include "game/game.h"
#include "game/shared_tables.h"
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
  ShowStockListHeading(game, door::kCyan, "STOCK CODE               # AVAILABLE",
                       "----------               -----------");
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

enum class Outcome { kNotEnoughShares, kNotEnoughMoney, kDone };

struct Order {
  Outcome outcome = Outcome::kDone;
  float cost = 0, commission = 0, total_cost = 0;
};

// The order against the files as they are now: refused when the shares or
// the cash are no longer there, as if asked for against these files.
Order PlaceOrder(game::Game& game, int s, float quantity) {
  Order order;
  game::ChangeTables(game, game::kLocWritePurchase, [&] {
    data::Stock& stock = game.Stock(s);
    if (quantity > SharesAvailable(stock)) {
      order.outcome = Outcome::kNotEnoughShares;
      RaisePrice(stock);
      return game::Touches::kStockAndPlayers;
    }
    order.cost = data::ToSingle(quantity * data::ValueOf(stock.price));
    order.commission = order.cost * kCommissionRate;
    order.total_cost = order.cost + order.commission;
    data::Player& caller = game.Caller();
    std::string& holding = caller.holdings[s - 1];
    const double cash = data::ValueOf(caller.cash);
    const double new_cash = cash - order.total_cost;
    const double new_holding = data::ValueOf(holding) + quantity;
    const double new_held = data::ValueOf(stock.sharesHeld) + quantity;
    // A cost beyond single precision is more money than anyone has.
    if (order.total_cost > cash || !Storable(new_cash, new_holding, new_held)) {
      order.outcome = Outcome::kNotEnoughMoney;
      return game::Touches::kNothing;
    }
    order.outcome = Outcome::kDone;
    CompleteTrade(game, new_cash, holding, new_holding, stock.sharesHeld, new_held);
    return game::Touches::kStockAndPlayers;
  });
  return order;
}

}  // namespace

void PurchaseStock(game::Game& game) {
  game::RefreshTables(game);
  ShowSharesAvailable(game);
  std::optional<int> s = AskStockNumber(game, door::kBlue, "Purchase which stock [N for none]? ");
  if (!s) return;
  float quantity = AskPurchaseQuantity(game, game.Stock(*s));

  const Order order = PlaceOrder(game, *s, quantity);
  if (order.outcome == Outcome::kNotEnoughShares) {
    ShowNotEnoughStock(game);
    return;
  }
  ShowTradeFigures(game, {"The cost would be...", order.cost},
                   {"The commission is...", order.commission},
                   {"For a total cost....", order.total_cost});
  if (order.outcome == Outcome::kNotEnoughMoney) {
    game.PrintLine();
    game.Colour(door::kBlue);
    game.PrintLine("You don't have that kind of money");
    game::Pause(game);
    return;
  }
  game.PrintLine();
  ShowTradeCompleted(game);
}

}  // namespace trading
