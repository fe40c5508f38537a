// bulletin: built once as coloured lines of CP437 text, then written either
// with colour codes or as plain ASCII, so the two forms never drift apart.
#include "sysop/bulletin.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "data/number_text.h"
#include "game/cp437.h"
#include "game/format_amount.h"
#include "game/visible_text.h"
#include "sysop/commands.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"

namespace sysop {
namespace {

constexpr std::size_t kInner = 75;  // inside the title box: 79 columns in all
// With the two-blank indent a story line ends at column 76 at most, inside the 79 columns of the
// box.
constexpr std::size_t kStoryWidth = 74;
// Holds up to 26 characters of the name, a blank and at least one dot.
constexpr std::size_t kNameColumn = 28;

// A stretch of text in one colour. The text is one byte per column, so size() can serve as the
// width in all the padding below. A Line without runs is an empty row.
struct Run {
  int colour;
  bool bright;
  std::string text;  // CP437
};
using Line = std::vector<Run>;

Line Plain(int colour, bool bright, const std::string& text) { return {{colour, bright, text}}; }

// Cuts text that is too long, and gives an odd spare blank to the right: 20 characters in 75 leave
// 55 blanks, 27 before and 28 after. The result is exactly `width` long, which keeps the right
// border of the box in place.
std::string Centred(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  const std::size_t left = (width - text.size()) / 2;
  return std::string(left, ' ') + text + std::string(width - text.size() - left, ' ');
}

Line BoxRow(const std::string& text, int colour) {
  return {{door::kBrown, false, game::Cp437("  ║")},
          {colour, true, Centred(text, kInner)},
          {door::kBrown, false, game::Cp437("║")}};
}

std::vector<Line> Heading(game::Game& game) {
  const std::string rule = game::Repeat("═", static_cast<int>(kInner));
  return {Plain(door::kBrown, false, game::Cp437("  ╔") + rule + game::Cp437("╗")),
          BoxRow("TRADEWYN  -  A STRATEGIC STOCK MARKET",
                 door::kBrown),
          BoxRow("The market of " + game.day.lastMarketDate, door::kCyan),
          Plain(door::kBrown, false, game::Cp437("  ╚") + rule + game::Cp437("╝"))};
}

// The leading empty Line sets the section off from the one before it; the underline is as long as
// the title.
std::vector<Line> Section(const std::string& title) {
  return {{},
          Plain(door::kCyan, true, "  " + title),
          Plain(door::kBlue, false, "  " + game::Repeat("─", static_cast<int>(title.size())))};
}

// Numbers the player rows in the order they stand and sorts nothing, so the table must already be
// ranked by net worth.
std::vector<Line> TopInvestors(game::Game& game) {
  std::vector<Line> lines = Section("Top investors");
  const int shown = std::min(game.players.playerCount, kBulletinInvestors);
  for (int r = 1; r <= shown; ++r) {
    std::string rank = std::to_string(r);
    // Right-aligns the rank in four columns. The subtraction is unsigned, so kBulletinInvestors
    // has to stay below 10000.
    rank = std::string(4 - rank.size(), ' ') + rank + "  ";
    // "Ann" becomes "Ann " and 24 dots. A name of 26 characters or more is cut to 26 and still
    // gets its blank and one dot, so the padding count never falls below one.
    std::string name = game.Row(r).playerName.substr(0, kNameColumn - 2) + " ";
    name += std::string(kNameColumn - name.size(), '.');
    std::string worth = game::FormatAmount(data::NumberText(game.NetWorth(r)));
    // Amounts are right-aligned in 16 columns; a longer one is kept whole and widens its line
    // rather than losing digits.
    worth = std::string(worth.size() < 16 ? 16 - worth.size() : 0, ' ') + worth;
    lines.push_back({{door::kWhite, false, rank},
                     {r == 1 ? door::kBrown : door::kGreen, r == 1, name},
                     {door::kWhite, false, " $"},
                     {door::kWhite, true, worth}});
  }
  if (shown == 0) lines.push_back(Plain(door::kWhite, false, "  Nobody has traded yet."));
  return lines;
}

constexpr std::size_t kBoardColumn = 22;

// Lays out a cell as TopInvestors does a name: for a width of 22, up to 20 characters, a blank,
// then dots. The width must be at least 2, or the unsigned subtraction wraps.
std::string Column(const std::string& text, std::size_t width) {
  std::string cell = game::VisibleText(text).substr(0, width - 2) + " ";
  return cell + std::string(width - cell.size(), '.');
}

// Ranks follow the order of `rows`, so the rows must arrive sorted, richest first.
std::vector<Line> LeagueInvestors(const std::string& league, const std::string& as_of,
                                  const std::vector<StandingsRow>& rows,
                                  const std::vector<StandingsNote>& notes) {
  std::vector<Line> lines = Section("Top investors of the " + game::VisibleText(league));
  if (!as_of.empty())
    lines.push_back(Plain(door::kCyan, false, "  " + game::VisibleText(as_of).substr(0, kInner)));
  for (std::size_t r = 1; r <= rows.size(); ++r) {
    const StandingsRow& row = rows[r - 1];
    std::string rank = std::to_string(r);
    // The number of rows has no limit here, so the length is capped at four before subtracting; a
    // five-digit rank gets no padding instead of a wrapped count.
    rank = std::string(4 - std::min<std::size_t>(rank.size(), 4), ' ') + rank + "  ";
    std::string worth = game::FormatAmount(data::NumberText(row.netWorth));
    worth = std::string(worth.size() < 16 ? 16 - worth.size() : 0, ' ') + worth;
    lines.push_back({{door::kWhite, false, rank},
                     {r == 1 ? door::kBrown : door::kGreen, r == 1, Column(row.playerName, kNameColumn)},
                     {door::kCyan, false, " " + Column(row.boardName, kBoardColumn)},
                     {door::kWhite, false, " $"},
                     {door::kWhite, true, worth}});
  }
  if (rows.empty()) lines.push_back(Plain(door::kWhite, false, "  No board has reported yet."));
  if (!notes.empty()) lines.push_back({});
  for (const StandingsNote& note : notes) {
    const std::string board = "  " + Column(note.boardName, kBoardColumn) + " ";
    // kInner + 4 is the full 79 columns. The board cell takes 2 + 22 + 1 = 25 of them, which
    // leaves 54 for the reason.
    lines.push_back({{door::kCyan, false, board},
                     {door::kWhite, false,
                      game::VisibleText(note.why).substr(0, kInner + 4 - board.size())}});
  }
  return lines;
}

// The story in lines of at most kStoryWidth columns, broken at blanks.
std::vector<std::string> Wrapped(const std::string& story) {
  std::vector<std::string> out;
  std::string rest = story;
  while (rest.size() > kStoryWidth) {
    // The search starts at index 74, one past the last column, so a word that ends exactly in
    // column 74 stays on its line.
    std::size_t cut = rest.rfind(' ', kStoryWidth);
    // With no blank to break at, or only one at the very front, the text is cut hard at 74
    // columns; a cut at 0 would put out an empty line.
    if (cut == std::string::npos || cut == 0) cut = kStoryWidth;
    out.push_back(rest.substr(0, cut));
    // The blank at the break is dropped so that the next line does not start with it; a cut inside
    // a word loses no character.
    rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
  }
  // Added even when empty, so an empty story still takes one line.
  out.push_back(rest);
  return out;
}

std::vector<Line> News(game::Game& game) {
  std::vector<Line> lines = Section("Today's top news story");
  for (const std::string& part : Wrapped(game.day.topStory))
    lines.push_back(Plain(door::kWhite, true, "  " + part));
  lines.push_back({});
  const std::string change = game::FormatAmount(data::NumberText(
      data::ValueOf(game.day.indexToday) - data::ValueOf(game.day.index1DayAgo)));
  lines.push_back({{door::kWhite, false, "  The market index is "},
                   {door::kCyan, true, game::FormatAmount(game.day.indexToday)},
                   {door::kWhite, false, ", change from the day before "},
                   {door::kCyan, true, change},
                   {door::kWhite, false, "."}});
  return lines;
}

// Each code starts with a reset (0), so brightness from the run before cannot carry over. Colour 1
// maps to 4 and gives "0;34", or "0;1;34" when bright. The mask keeps the index inside the
// eight-entry table.
std::string ColourCode(const Run& run) {
  static constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour to SGR
  return std::string("\x1b[0;") + (run.bright ? "1;" : "") +
         std::to_string(30 + kAnsiOf[run.colour & 7]) + "m";
}

// CP437 box characters as ASCII; any other byte above 127 as "?".
char AsciiOf(char c) {
  // Every byte becomes exactly one character, so columns aligned in CP437 stay aligned in ASCII.
  switch (static_cast<unsigned char>(c)) {
    case 0xC9: case 0xBB: case 0xC8: case 0xBC: return '+';
    case 0xCD: return '=';
    case 0xBA: return '|';
    case 0xC4: return '-';
    default: return static_cast<unsigned char>(c) < 0x80 ? c : '?';
  }
}

// Data text holds no controls in a sound game; a damaged file's are dropped
// so the bulletin never carries codes of its own.
bool Printable(char c) {
  // Where char is signed, bytes above 127 are negative and would fail the test below; the cast
  // keeps the box characters.
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte != 0x7F;
}

std::string Render(const std::vector<Line>& lines, BulletinForm form) {
  std::string out;
  const bool ansi = form == BulletinForm::kAnsi;
  // Kept across lines, so a colour code is written only where the colour really changes.
  std::string last_code;
  for (const Line& line : lines) {
    std::string text;
    for (const Run& run : line) {
      // An empty run writes no code and leaves last_code alone, as there is nothing to colour.
      if (ansi && !run.text.empty()) {
        const std::string code = ColourCode(run);
        if (code != last_code) text += code;
        last_code = code;
      }
      // Only the run's text passes the filter. The colour codes were added above, so their escape
      // characters survive while any in the data are dropped.
      for (const char c : run.text)
        if (Printable(c)) text += ansi ? c : AsciiOf(c);
    }
    if (!ansi) {
      while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    out += text + (ansi ? "\r\n" : "\n");
  }
  // Ends with a reset so the last colour does not run on into whatever is shown next.
  if (ansi) out += "\x1b[0m";
  return out;
}

}  // namespace

// Expects ranked players, since the investors section takes the rows as they stand.
std::string BulletinText(game::Game& game, BulletinForm form) {
  std::vector<Line> lines = Heading(game);
  for (auto part : {TopInvestors(game), News(game)})
    lines.insert(lines.end(), part.begin(), part.end());
  return Render(lines, form);
}

// Only the heading and the news come from `game`; the standings and notes are printed as passed
// in, and the local player table is not used.
std::string StandingsText(game::Game& game, const std::string& league, const std::string& as_of,
                          const std::vector<StandingsRow>& rows,
                          const std::vector<StandingsNote>& notes, BulletinForm form) {
  std::vector<Line> lines = Heading(game);
  for (auto part : {LeagueInvestors(league, as_of, rows, notes), News(game)})
    lines.insert(lines.end(), part.begin(), part.end());
  return Render(lines, form);
}

// The last option wins: "--ascii --ansi" gives the ANSI form, and no option gives ANSI too.
// Bulletin, by contrast, refuses the two together.
BulletinForm StandingsFormOf(const std::vector<std::string>& args) {
  BulletinForm form = BulletinForm::kAnsi;
  for (const std::string& arg : args) {
    if (arg == "--ansi") {
      form = BulletinForm::kAnsi;
    } else if (arg == "--ascii") {
      form = BulletinForm::kAscii;
    } else {
      throw UsageError("unknown option \"" + arg + "\"");
    }
  }
  return form;
}

// All arguments are checked before the session is opened, so a usage error ends the command before
// any table is read.
int Bulletin(const Args& args, Context& context) {
  bool ansi = false, ascii = false;
  for (const std::string& arg : args) {
    if (arg == "--ansi") {
      ansi = true;
    } else if (arg == "--ascii") {
      ascii = true;
    } else {
      throw UsageError("unknown option \"" + arg + "\"");
    }
  }
  if (ansi && ascii) throw UsageError("--ansi and --ascii ask for two forms; give one of them");
  const BulletinForm form = ascii ? BulletinForm::kAscii : BulletinForm::kAnsi;
  Session session(context.clock);
  ReadTables(session);
  // Must stand between reading and writing: BulletinText numbers the rows in table order, and
  // unranked rows would come out with wrong ranks.
  RankPlayers(session.game);
  context.out << BulletinText(session.game, form);
  return 0;
}

}  // namespace sysop
