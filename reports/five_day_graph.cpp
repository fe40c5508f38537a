// The five-day bar graph: a fixed scale (100 fills 60 columns) so that a
// caller can compare the price graphs of different stocks at a glance.
#include "reports/five_day_graph.h"

#include "data/number_text.h"
#include "game/cp437.h"
#include "game/format_amount.h"
#include "game/game.h"

namespace reports {
namespace {

// The labels run from oldest to newest like the values passed in, and each is ten characters, the
// width of kIndent, so the vertical line stands in one column on every row.
constexpr std::array<const char*, 5> kLabels = {"4 Days Ago", "3 Days Ago", "2 Days Ago",
                                                "Yesterday ", "Today-----"};
constexpr std::array<const char*, 5> kBarChars = {"░", "▒", "▓", "░", "▒"};
constexpr int kScaleColumns = 60;
constexpr const char* kIndent = "          ";  // the frame stands at column 11

}  // namespace

int BarLength(const std::string& value_text) {
  // A value of 50 gives 50 x 60 / 100 = 30 columns; 33 gives 19.8, drawn as 20.
  const double length = data::RoundToWhole(data::ValueOf(value_text) * kScaleColumns / 100);
  // Written as a negated test so that a NaN, which fails every comparison, also ends here and
  // never reaches the cast.
  if (!(length > 0)) return 0;
  // The limit comes before the cast because converting a double beyond int's range is undefined.
  if (length > kMaxBarLength) return kMaxBarLength;
  return static_cast<int>(length);
}

void FiveDayGraph(game::Game& game, const std::array<std::string, 5>& values, int frame_colour,
                  const std::array<int, 5>& bar_colours) {
  game.Colour(frame_colour);
  game.PrintLine(kIndent + game::Cp437("║"));
  for (std::size_t row = 0; row < values.size(); ++row) {
    game.Colour(frame_colour);
    game.Print(kLabels[row] + game::Cp437("║"));
    game.Colour(bar_colours[row]);
    game.Print(game::Repeat(kBarChars[row], BarLength(values[row])));
    game.PrintLine(game::FormatAmount(values[row]));
  }
  game.Colour(frame_colour);
  game.PrintLine(kIndent + game::Cp437("╚") + game::Repeat("═", kScaleColumns));
  game.PrintLine();
  // Bars start at column 12, under the "0"; the last digit of "100" falls in column 71, the
  // sixtieth bar column.
  game.PrintLine(std::string(kIndent) + " 0" + std::string(56, ' ') + "100");
  game.PrintLine();
}

void FiveDayGraphPage(game::Game& game, const std::array<std::string, 5>& values,
                      int frame_colour, const std::array<int, 5>& bar_colours) {
  game.PrintLine();
  FiveDayGraph(game, values, frame_colour, bar_colours);
  game.state().PauseSetting = 12;
  game::Pause(game);
}

}  // namespace reports
