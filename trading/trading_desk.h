// The trading desk: main-menu item 9, where a caller buys and sells stock.
//
// Each order is checked against the data files as they are at that moment
// and written at once, as one change of stock.dat and trduser.dat. There is
// no confirmation: a trade that passes its checks completes as soon as its
// figures are shown.
#pragma once

namespace game {
struct Game;
}

namespace trading {

// Shows the financial position, then runs the trading menu until the caller
// chooses 4.
void TradingDesk(game::Game& game);

// Trading-menu item 1. A request above the shares available fails and raises
// the stock's price by 0.10 for good.
void PurchaseStock(game::Game& game);

// Trading-menu item 2. Limited only by the caller's holding.
void SellStock(game::Game& game);

}  // namespace trading
