// Selling stock: limited by the caller's holding, proceeds less 5%.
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

void ShowHoldings(game::Game& game) {
  ShowStockListHeading(game, door::kWhite, "STOCK CODE               HOLDINGS",
                       "----------               --------");
  for (int s = 1; s <= data::kStockCount; ++s) {
    game.Colour(door::kBrown);
    game.PrintKeysLine(StockListRow(s, game::VisibleText(game.Stock(s).stockCode), 17,
                                    game::VisibleText(game.Caller().holdings[s - 1])));
  }
}

// Asks again until the quantity is above 0. It does not compare the quantity with the holding;
// PlaceSale does that.
float AskSaleQuantity(game::Game& game, const std::string& holding) {
  for (;;) {
    game.PrintLine();
    game.Colour(door::kWhite);
    game.PrintLine("You currently have " + holding + " stocks.");
    game.Colour(door::kWhite);
    float quantity = QuantityOf(game.Input("How many stocks do you wish to sell? "));
    if (quantity > 0) return quantity;
  }
}

// The amounts are filled in even when the sale is refused, so done must be checked before they are
// shown.
struct Sale {
  bool done = false;
  float proceeds = 0, commission = 0, net_amount = 0;
};

// The sale against the files as they are now: refused when the holding is
// no longer there, as if asked for against these files.
Sale PlaceSale(game::Game& game, int s, float quantity) {
  Sale sale;
  game::ChangeTables(game, game::kLocWriteSale, [&] {
    data::Stock& stock = game.Stock(s);
    data::Player& caller = game.Caller();
    std::string& holding = caller.holdings[s - 1];
    // At a price of 10, 20 shares bring 200; the 5% commission is 10 and the net amount 190.
    sale.proceeds = data::ToSingle(quantity * data::ValueOf(stock.price));
    sale.commission = sale.proceeds * kCommissionRate;
    sale.net_amount = sale.proceeds - sale.commission;
    const double held_by_caller = data::ValueOf(holding);
    const double new_cash = data::ValueOf(caller.cash) + sale.net_amount;
    // The new figures are worked out in locals first, so a refusal leaves the tables as they were.
    const double new_holding = held_by_caller - quantity;
    const double new_held = data::ValueOf(stock.sharesHeld) - quantity;
    // A sale whose figures go beyond the range of a number is refused like
    // one beyond the holding: nothing changes.
    sale.done = quantity <= held_by_caller && Storable(new_cash, new_holding, new_held);
    if (!sale.done) return game::Touches::kNothing;
    // sharesHeld goes down by the quantity sold, so the same number of shares becomes available to
    // buyers again.
    CompleteTrade(game, new_cash, holding, new_holding, stock.sharesHeld, new_held);
    return game::Touches::kStockAndPlayers;
  });
  return sale;
}

}  // namespace

void SellStock(game::Game& game) {
  game::RefreshTables(game);
  ShowHoldings(game);
  std::optional<int> s = AskStockNumber(game, door::kRed, "Sell which stock [N for none]? ");
  if (!s) return;
  float quantity = AskSaleQuantity(game, game.Caller().holdings[*s - 1]);

  const Sale sale = PlaceSale(game, *s, quantity);
  if (!sale.done) {
    ShowNotEnoughStock(game);
    return;
  }
  ShowTradeFigures(game, {"The proceeds would be...", sale.proceeds},
                   {"The commission is.......", sale.commission},
                   {"For a net transaction...", sale.net_amount});
  ShowTradeCompleted(game);
}

}  // namespace trading
