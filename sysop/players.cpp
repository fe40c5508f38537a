// players: who is in the game, richest first, as the top investors list
// ranks them.
#include <cstdio>
#include <ostream>

#include "base/text.h"
#include "data/number_text.h"
#include "game/format_amount.h"
#include "sysop/commands.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/echoed.h"

namespace sysop {
namespace {

// Prints the players by rank, as an aligned table or as comma-separated values. Players loads the
// tables into a Session, ranks them, then hands the game to one of two printers, which walk the
// rows from 1 to playerCount. Ranking must come first, since a row's place is printed as its rank.
constexpr std::size_t kNameColumn = 25;

std::string Padded(std::string text, std::size_t width, bool right) {
  // Widths count bytes; a text that is too long is kept whole and pushes the rest of its line to
  // the right.
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return right ? fill + text : text + fill;
}

// A money value for a spreadsheet: plain digits and two decimals.
std::string CsvAmount(double value) {
  char text[64];
  // 1234.5 becomes 1234.50; a text longer than the buffer would be cut, not overrun it.
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Quoted when it holds a comma, a quote or outer blanks; quotes doubled.
std::string CsvText(const std::string& text) {
  const bool quote = text.find_first_of(",\"") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  // The name Al "Ace" Ray comes out as "Al ""Ace"" Ray".
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void ShowTable(game::Game& game, std::ostream& out) {
  // Grows to the longest stored name plus one, so at least one blank follows each name.
  std::size_t name_width = kNameColumn;
  for (const data::Player& player : game.players.rows)
    name_width = std::max(name_width, player.playerName.size() + 1);
  out << "Rank  " << Padded("Name", name_width, false) << Padded("Cash", 16, true)
      << Padded("Net worth", 18, true) << "  Last call\n";
  for (int r = 1; r <= game.players.playerCount; ++r) {
    const data::Player& player = game.Row(r);
    // Shown in UTF-8, padded by the columns the name takes.
    const std::string name = EchoedCp437(player.playerName);
    // A UTF-8 name may take more bytes than columns, so the width grows by the difference: José is
    // 4 bytes stored and 5 shown, so a width of 25 becomes 26 bytes and still fills 25 columns.
    out << Padded(std::to_string(r), 4, true) << "  "
        << Padded(name, name_width + name.size() - player.playerName.size(), false)
        << Padded(game::FormatAmount(player.cash), 16, true)
        << Padded(game::FormatAmount(data::NumberText(game.NetWorth(r))), 18, true) << "  "
        << Echoed(player.lastCallDate) << "\n";
  }
  if (game.players.playerCount == 0) out << "(no players yet)\n";
}

// An empty game gives the heading line alone, without the table's remark, so a reader of the
// values meets only rows.
void ShowCsv(game::Game& game, std::ostream& out) {
  out << "rank,name,cash,net_worth,last_call\n";
  for (int r = 1; r <= game.players.playerCount; ++r) {
    const data::Player& player = game.Row(r);
    out << r << ',' << CsvText(EchoedCp437(player.playerName)) << ','
        << CsvAmount(data::ValueOf(player.cash)) << ',' << CsvAmount(game.NetWorth(r)) << ','
        << CsvText(Echoed(player.lastCallDate)) << "\n";
  }
}

}  // namespace

int Players(const Args& args, Context& context) {
  bool csv = false;
  for (const std::string& arg : args) {
    if (arg != "--csv") throw UsageError("unknown option \"" + arg + "\"");
    csv = true;
  }
  Session session(context.clock);
  ReadTables(session);
  RankPlayers(session.game);
  if (csv) {
    ShowCsv(session.game, context.out);
  } else {
    ShowTable(session.game, context.out);
  }
  return 0;
}

}  // namespace sysop
