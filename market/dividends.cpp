// Dividends: the only income besides trading, decided at each logon.
#include "market/dividends.h"

#include <cmath>

#include "data/number_text.h"
#include "game/format_amount.h"
#include "game/failure.h"
#include "game/game.h"
#include "game/shared_tables.h"
#include "game/visible_text.h"

namespace market {

// Draws a paying stock and stops after that one draw when it is above kStockCount; otherwise a
// second draw sets the amount, which is announced before the tables change. The lambdas given to
// ChangeTablesIfNeeded share paid and pay with the code after it, so the paycheque shown is the
// one the change worked out.
void AnnounceDividends(game::Game& game) {
  const int paying_stock = static_cast<int>(std::floor(game.random.Next() * 90)) + 1;
  if (paying_stock > data::kStockCount) return;
  // A draw of 0.245 gives floor(24.5) + 1 = 25, so 0.25 a share.
  const float per_share =
      static_cast<float>(std::floor(game.random.Next() * 100) + 1) / 100.0f;
  game.Colour(door::kBlue);
  game.PrintLine(game::VisibleText(game.Stock(paying_stock).companyName) +
                 " reports dividends of " +
                 game::FormatAmount(data::NumberText(per_share)));
  // The paycheque goes to the holding on disk now, as one change.
  bool paid = false;
  double pay = 0;
  const auto holds = [&game, paying_stock] {
    return data::ValueOf(game.Caller().holdings[paying_stock - 1]) > 0;
  };
  game::ChangeTablesIfNeeded(game, game::kLocWriteDividend, holds, [&] {
    data::Player& caller = game.Caller();
    // Read again here, since the holding may differ from what holds saw.
    const double held = data::ValueOf(caller.holdings[paying_stock - 1]);
    paid = held > 0;
    if (!paid) return game::Touches::kNothing;
    pay = static_cast<double>(per_share) * held;
    caller.cash = data::NumberText(data::ValueOf(caller.cash) + pay);
    return game::Touches::kStockAndPlayers;
  });
  if (paid) {
    game.Colour(door::kBlue);
    game.PrintLine("This amounts to a paycheque to you of $" +
                   game::FormatAmount(data::NumberText(pay)));
    game.PrintLine();
  }
  game::Pause(game);
}

}  // namespace market
