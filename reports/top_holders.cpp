// Top stock holders: the report that tells a caller whom to approach for
// shares of a scarce stock.
#include "reports/top_holders.h"

#include <string>
#include <string_view>

#include "data/number_text.h"
#include "game/game.h"
#include "game/visible_text.h"
#include "game/stock_number.h"

namespace reports {
namespace {

// Asks for a stock and then a threshold, each in a loop that ends only on an accepted answer, and
// then passes once over the player rows. The chosen number is 1-based for Stock but is lowered by
// one for the holdings array.
constexpr float kMaxThreshold = 100000.0f;

int AskStock(game::Game& game) {
  for (;;) {
    game.Colour(door::kWhite);
    const std::string entry = game.InputKeys("Searching for holders of what stock [1..15] ");
    // An empty result means no stock was named, so the question is printed again below.
    if (const std::optional<int> s = game::StockNumberOf(entry)) return *s;
  }
}

float AskThreshold(game::Game& game) {
  for (;;) {
    game.Colour(door::kBlue);
    const float value = data::SingleValueOf(game.Input("Enter the minimum number of stocks held:  "));
    // NaN fails both comparisons and is asked again like any number out of range.
    if (value >= 1 && value <= kMaxThreshold) return value;
  }
}

}  // namespace

void ShowTopHolders(game::Game& game) {
  game.ClearScreen();
  const int s = AskStock(game);
  game.PrintLine();
  game.Colour(door::kWhite);
  game.PrintLine("Searching for top holders of " + game::VisibleText(game.Stock(s).companyName));
  game.PrintLine();
  const float threshold = AskThreshold(game);
  game.PrintLine();
  game.Colour(door::kWhite);
  game.PrintLine("The following users hold more than " + data::NumberText(threshold) +
                 " stocks.");
  for (int row = 1; row <= game.players.playerCount; ++row) {
    const data::Player& player = game.Row(row);
    const std::string& held = player.holdings[s - 1];
    // An equal holding is left out: a threshold of 50 skips a player with exactly 50.
    if (data::ValueOf(held) > threshold) {
      game.Colour(door::kWhite);
      game.PrintLine(game::VisibleText(player.playerName + "..." + "holds..." + held + " stocks."));
    }
  }
  game.PrintLine();
  game.Colour(door::kRed);
  game.PrintLine("End of search...");
  game::Pause(game);
}

}  // namespace reports
