// The title screen: drawn piece by piece so each colour change is its own
// print, the last piece of a row ending the line.
#include "flow/title_screen.h"

#include <array>
#include <string>
#include <vector>

#include "game/cp437.h"
#include "game/game.h"

namespace flow {
namespace {

constexpr int kChartRows = 15;
constexpr int kFrameInner = 47;
constexpr int kBannerWidth = 49;

struct Piece {
  int colour;
  std::string text;
};
using Row = std::vector<Piece>;

// Bar heights: four groups of four bars.
constexpr std::array<std::array<int, 4>, 4> kBarHeights = {{
    {8, 6, 13, 11}, {4, 14, 9, 12}, {11, 7, 5, 2}, {5, 15, 12, 8}}};
constexpr std::array<int, 4> kBarColours = {door::kBlue, door::kRed, door::kCyan, door::kBrown};
constexpr std::array<const char*, 4> kBarGlyphs = {"██", "░░", "▒▒", "▓▓"};

// Adds text to the row, joining it to the last piece when the colour is
// the same so no colour is sent twice.
void Add(Row& row, int colour, const std::string& text) {
  if (!row.empty() && row.back().colour == colour) {
    row.back().text += text;
  } else {
    row.push_back({colour, text});
  }
}

// Inner chart row i (1 at the top, 15 at the bottom).
void AddChartRow(Row& row, int i) {
  for (int group = 0; group < 4; ++group) {
    if (group > 0) Add(row, door::kGreen, std::string(5, ' '));
    for (int bar = 0; bar < 4; ++bar) {
      if (i > kChartRows - kBarHeights[group][bar]) {
        Add(row, kBarColours[bar], game::Cp437(kBarGlyphs[bar]));
      } else {
        Add(row, door::kGreen, "  ");
      }
    }
  }
}

std::string Field(const std::string& text) {
  std::string f = text.substr(0, 21);
  f.resize(21, ' ');
  return f;
}

// The panel's 21-column field of screen row r (3 to 16), with its colour.
Piece PanelField(const Settings& settings, int r) {
  const auto& credit = settings.credits;
  switch (r) {
    case 3: return {door::kGreen, game::Cp437("░░▒▒▒▓▓▓████▓▓▓▒▒▒░░░")};
    case 4: return {door::kBlue, " A Door/Live Program "};
    case 5: return {door::kBlue, "    Production of    "};
    case 6: case 14: case 16: return {door::kGreen, game::Cp437("░░░▒▒▓▓███████▓▓▒▒░░░")};
    case 8: return {door::kCyan, Field(credit[0])};
    case 9: return {door::kCyan, Field(credit[1])};
    case 11: return {door::kCyan, Field(credit[2])};
    case 12: return {door::kCyan, Field(credit[3])};
    default: return {door::kBlue, Field(credit[4])};  // row 15
  }
}

void AddPanel(Row& row, const Settings& settings, int r) {
  const int g = door::kGreen;
  Add(row, g, "   ");
  if (r == 2) return Add(row, g, game::Cp437("▒▒╔") + game::Repeat("═", 21) + game::Cp437("╗▒▒"));
  if (r == 17) return Add(row, g, game::Cp437("▒▒╚") + game::Repeat("═", 21) + game::Cp437("╝▒▒"));
  if (r == 18) return Add(row, g, game::Repeat("▒", 27));
  if (r == 7 || r == 10 || r == 13)
    return Add(row, g, game::Cp437("▒▒╟") + game::Repeat("─", 21) + game::Cp437("╢▒▒"));
  Add(row, g, game::Cp437("▒▒║"));
  Piece field = PanelField(settings, r);
  Add(row, field.colour, field.text);
  Add(row, g, game::Cp437("║▒▒"));
}

Row ChartRow(const Settings& settings, int r) {
  Row row;
  const int g = door::kGreen;
  if (r == 2) {
    Add(row, g, game::Cp437("┌") + game::Repeat("─", kFrameInner) + game::Cp437("┐"));
  } else if (r == 18) {
    Add(row, g, game::Cp437("└") + game::Repeat("─", kFrameInner) + game::Cp437("┘"));
  } else {
    Add(row, g, game::Cp437("│"));
    AddChartRow(row, r - 2);
    Add(row, g, game::Cp437("│"));
  }
  AddPanel(row, settings, r);
  return row;
}

// The name in block letters, three rows, in three colour runs.
constexpr std::array<std::array<const char*, 3>, 8> kLetters = {{
    {"▀▀█▀▀", "  █  ", "  █  "},  // T
    {"█▀▀▀▄", "█▄▄▄▀", "█  ▀▄"},  // R
    {"▄▀▀▀▄", "█▄▄▄█", "█   █"},  // A
    {"█▀▀▀▄", "█   █", "█▄▄▄▀"},  // D
    {"█▀▀▀▀", "█▀▀▀ ", "█▄▄▄▄"},  // E
    {"█   █", "█ ▄ █", "▐█▀█▌"},  // W
    {"█   █", "▀▄ ▄▀", "  █  "},  // Y
    {"█▄  █", "█ ▀▄█", "█  ▀█"},  // N
}};
constexpr std::array<int, 8> kLetterColours = {door::kRed,   door::kRed,   door::kRed,
                                               door::kGreen, door::kGreen, door::kGreen,
                                               door::kBlue,  door::kBlue};

Row NameRow(int line) {
  Row row;
  Add(row, door::kRed, std::string(9, ' '));
  for (std::size_t k = 0; k < kLetters.size(); ++k) {
    std::string text = game::Cp437(kLetters[k][line]);
    if (k + 1 < kLetters.size()) text += "   ";
    Add(row, kLetterColours[k], text);
  }
  return row;
}

void Show(game::Game& game, const Row& row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    game.Colour(row[i].colour);
    if (i + 1 < row.size()) {
      game.Print(row[i].text);
    } else {
      game.PrintLine(row[i].text);
    }
  }
}

}  // namespace

void ShowTitleScreen(game::Game& game, const Settings& settings) {
  std::string banner = game::Cp437("≡≡ TRADEWYN - A STRATEGIC STOCK MARKET ≡≡");
  banner.resize(kBannerWidth, ' ');
  Show(game, {{door::kGreen, banner + "   " + game::Repeat("▒", 27)}});
  for (int r = 2; r <= 18; ++r) Show(game, ChartRow(settings, r));
  game.Colour(door::kGreen);
  game.PrintLine();
  for (int line = 0; line < 3; ++line) Show(game, NameRow(line));
}

}  // namespace flow
