// Stock statistics: choosing a stock and drawing its five-day price graph.
#include "reports/stock_statistics.h"

#include <string>
#include <string_view>

#include "data/number_text.h"
#include "game/game.h"
#include "game/visible_text.h"
#include "game/stock_number.h"
#include "reports/five_day_graph.h"

namespace reports {
namespace {

constexpr int kFrameColour = door::kGreen;
// Bar colours in row order, from four days ago to today.
constexpr std::array<int, 5> kBarColours = {door::kBrown, door::kCyan, door::kGreen, door::kBlue,
                                            door::kRed};

void ShowStockList(game::Game& game) {
  game.PrintLine();
  for (int s = 1; s <= data::kStockCount; ++s) {
    // Numbers below ten get a leading blank, so "[ 1]" and "[10]" are equally wide and the names
    // line up.
    const std::string number = (s < 10 ? " " : "") + std::to_string(s);
    game.PrintKeysLine("[" + number + "]  " + game::VisibleText(game.Stock(s).companyName));
  }
  game.PrintLine();
  // AskStock clears the screen as soon as this function returns, so the pause is what keeps the
  // list readable.
  game::Pause(game);
  game.PrintLine();
  game.PrintLine();
}

// Asks on a cleared screen until the answer names a stock.
int AskStock(game::Game& game) {
  for (;;) {
    game.ClearScreen();
    game.Colour(door::kGreen);
    const std::string answer =
        game.InputKeys("View statistics for which stock [1..15], `L' for list ");
    // Tested before the number, since "L" names no stock and would only bring the question back.
    if (answer == "l" || answer == "L") {
      ShowStockList(game);
      continue;
    }
    // The one way out of the loop: an answer without a stock number yields an empty optional and
    // the question is asked again.
    if (const std::optional<int> s = game::StockNumberOf(answer)) return *s;
  }
}

}  // namespace

void ShowStockStatistics(game::Game& game) {
  // AskStock returns only a number accepted by StockNumberOf, so the lookup needs no check of its
  // own. The name and all five prices then come from this one row.
  const data::Stock& stock = game.Stock(AskStock(game));
  game.PrintLine();
  game.Colour(door::kRed);
  game.Print("           Graph for:  ");
  game.TitleColours();
  game.PrintLine(game::VisibleText(stock.companyName));
  game.Colour(door::kRed);
  game.PrintLine("           ----------");
  FiveDayGraphPage(game,
                   {stock.price4DaysAgo, stock.price3DaysAgo, stock.price2DaysAgo,
                    stock.price1DayAgo, stock.price},
                   kFrameColour, kBarColours);
}

}  // namespace reports
