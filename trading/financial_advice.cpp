// The broker's tip: the stock to watch that the last market day chose.
#include "trading/financial_advice.h"

#include <cmath>
#include <string>
#include <thread>

#include "data/number_text.h"
#include "game/failure.h"
#include "game/game.h"
#include "game/shared_tables.h"

namespace trading {
namespace {

constexpr double kFee = 50.0;  // also the least cash the broker talks to

// One to five, each equally likely. A draw outside 0 <= r < 1 (the source
// promises none) counts as 0 rather than reaching the integer conversion.
int RingCount(double r) {
  if (!(r >= 0 && r < 1)) r = 0;
  return static_cast<int>(std::floor(r * 5)) + 1;
}

// The company named by watchStock, rounded to a whole number; nothing when it
// names no stock (0 on a day when none was chosen).
std::string WatchedCompany(game::Game& game) {
  double s = data::RoundToWhole(data::ValueOf(game.day.watchStock));
  if (!(s >= 1 && s <= data::kStockCount)) return {};
  return game.Stock(static_cast<int>(s)).companyName;
}

}  // namespace

void DialBroker(game::Game& game, std::chrono::milliseconds ring_wait) {
  game.ClearScreen();
  game.Colour(door::kRed);
  game.PrintLine("Dialing your broker");
  int rings = RingCount(game.random.Next());
  for (int i = 0; i < rings; ++i) {
    game.Colour(door::kGreen);
    game.PrintLine("Ringing...   ");
    if (ring_wait.count() > 0) std::this_thread::sleep_for(ring_wait);
  }
  game.Colour(door::kBrown);
  game.PrintLine("Hello:  " + game.state().CallerFirstName);
  game.PrintLine();
}

void FinancialAdvice(game::Game& game) { FinancialAdvice(game, kRingWait); }

void FinancialAdvice(game::Game& game, std::chrono::milliseconds ring_wait) {
  DialBroker(game, ring_wait);
  game.PrintLine();
  // The fee is charged against the cash on disk now, as one change; it
  // comes after the tip on the screen.
  bool can_pay = false;
  game::ChangeTables(game, game::kLocWriteAdviceFee, [&] {
    data::Player& caller = game.Caller();
    const double cash = data::ValueOf(caller.cash);
    can_pay = cash >= kFee;
    if (!can_pay) return game::Touches::kNothing;
    // Cash already beyond the range of a double stays as written rather
    // than becoming "inf".
    const double charged = cash - kFee;
    if (!std::isfinite(charged)) return game::Touches::kNothing;
    caller.cash = data::NumberText(charged);
    return game::Touches::kStockAndPlayers;
  });
  if (!can_pay) {
    game.Colour(door::kBlue);
    game.PrintLine("Sorry, but you don't have the kind of money that");
    game.Colour(door::kBlue);
    game.PrintLine("is necessary to buy my services...");
    game.PrintLine();
    game::Pause(game);
    return;
  }
  game.Colour(door::kCyan);
  game.PrintLine("I don't tell this advice to just anyone, but...");
  game.PrintLine();
  game.Colour(door::kCyan);
  game.PrintLine("The stock that I am keeping MY eye on is..." + WatchedCompany(game));
  game.PrintLine();
  game::Pause(game);
}

}  // namespace trading
