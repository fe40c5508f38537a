// Financial trends: the index history of the day file on the five-day graph,
// in colours of its own so that it is not mistaken for a stock's graph.
#include "reports/financial_trends.h"

#include <array>

#include "game/game.h"
#include "reports/five_day_graph.h"

namespace reports {
namespace {

constexpr int kFrameColour = door::kBrown;
constexpr std::array<int, 5> kBarColours = {door::kRed, door::kMagenta, door::kCyan,
                                            door::kGreen, door::kBlue};
constexpr const char* kIndent = "           ";  // the title stands over the bars

}  // namespace

void ShowFinancialTrends(game::Game& game) {
  game.ClearScreen();
  game.PrintLine();
  game.Colour(door::kGreen);
  game.Print(kIndent);
  game.InverseColours();
  game.PrintLine("Graph of Stock Index");
  game.Colour(door::kGreen);
  game.Print(kIndent);
  game.Colour(door::kRed);
  game.PrintLine("--------------------");
  const data::DayFile& day = game.day;
  FiveDayGraphPage(game,
                   {day.index4DaysAgo, day.index3DaysAgo, day.index2DaysAgo, day.index1DayAgo,
                    day.indexToday},
                   kFrameColour, kBarColours);
}

}  // namespace reports
