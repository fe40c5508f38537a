// The five-day bar graph shared by the price graph and the index graph.
#pragma once

#include <array>
#include <string>

namespace game {
struct Game;
}

namespace reports {

// Longest bar drawn, in characters. A value of 100 fills 60 columns and
// bars past the scale are drawn as they are, but a corrupt value such as
// 1E+30 must not send a line of that length: bars stop at 240 characters
// (the value 400, three screen rows). The amount after the bar still shows
// the true value.
inline constexpr int kMaxBarLength = 240;

// Bar length for a value text: the value x 60 / 100 rounded to a whole
// number; 0 for a negative value or a text that is not a number, at most
// kMaxBarLength.
int BarLength(const std::string& value_text);

// Draws the frame, one row per value (four days ago, three days ago, two
// days ago, yesterday, today) with its bar and the value's amount after it,
// the axis and the scale line. The frame, axis and scale are in
// `frame_colour`; row i's bar and amount in `bar_colours[i]`.
void FiveDayGraph(game::Game& game, const std::array<std::string, 5>& values, int frame_colour,
                  const std::array<int, 5>& bar_colours);

// The rest of a graph page below its heading: an empty line, the graph, and
// a pause that leaves the caller's pause setting at 12.
void FiveDayGraphPage(game::Game& game, const std::array<std::string, 5>& values,
                      int frame_colour, const std::array<int, 5>& bar_colours);

}  // namespace reports
