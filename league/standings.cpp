// League standings: the richest players of every board of the league.
#include "league/standings.h"

#include <algorithm>
#include <string>

#include "data/file_error.h"
#include "data/number_text.h"
#include "game/format_amount.h"
#include "game/game.h"
#include "game/visible_text.h"
#include "league/member.h"

namespace league {
namespace {

// Reads the league state afresh on each call and prints its ranking as fixed-width rows under a
// heading. Each investor's board number is turned into a name, then the row is fitted around its
// amount, which claims its width first. The ranking is printed in stored order, with no sorting
// here. A file error takes the place of the rows, and both paths end at the same pause.
constexpr std::size_t kLineWidth = 79;
constexpr std::size_t kNameWidth = 24;
constexpr std::size_t kBoardWidth = 24;

// The first match wins. A board absent from the list still gets a label: number 9 becomes "Board
// 9".
std::string BoardNameOf(const LeagueState& state, int board) {
  for (const BoardName& known : state.boards)
    if (known.board == board) return known.name;
  return "Board " + std::to_string(board);
}

// `text` cut or filled with dots to `width`.
std::string Column(const std::string& text, std::size_t width) {
  // Padding by the full width before cutting gives exactly `width` characters for any input, even
  // an empty one: "Jane Doe" at 24 gets 16 dots.
  return (text + std::string(width, '.')).substr(0, width);
}

std::string RankText(int rank) { return (rank < 10 ? " " : "") + std::to_string(rank) + ". "; }

// "NN. player.... board..... $amount"; a long amount takes room from the
// name and board columns so the line stays within the screen.
std::string StandingRow(int rank, const std::string& player, const std::string& board,
                        float net_worth) {
  const std::string amount = "$" + game::FormatAmount(data::NumberText(net_worth));
  const std::string rank_text = RankText(rank);
  // The 2 counts the single spaces after the name and board columns.
  const std::size_t fixed = rank_text.size() + 2 + amount.size();
  // The sizes are unsigned, so without this test an oversized amount would wrap round to a huge
  // room instead of 0.
  const std::size_t room = kLineWidth > fixed ? kLineWidth - fixed : 0;
  // With a 4-character rank and a 43-character amount, fixed is 49 and room 30, so both columns
  // shrink to 15 and the row is exactly 79. Amounts up to 25 characters leave both at their full
  // 24.
  const std::size_t name_width = std::min(kNameWidth, room / 2);
  const std::size_t board_width = std::min(kBoardWidth, room - name_width);
  // Names are cleaned before they are cut, so the width counts the characters really shown.
  std::string row = rank_text + Column(game::VisibleText(player), name_width) + " " +
                    Column(game::VisibleText(board), board_width) + " " + amount;
  // Matters only when rank and amount alone overfill the line; the end of the amount is then lost.
  if (row.size() > kLineWidth) row.resize(kLineWidth);
  return row;
}

void ShowRanking(game::Game& game, const LeagueState& state) {
  if (state.ranking.empty()) {
    game.Colour(door::kGreen);
    game.PrintLine("No league standings yet: they come with the league's next market.");
    return;
  }
  int rank = 0;
  for (const RankedInvestor& investor : state.ranking) {
    game.Colour(door::kGreen);
    // Rank is the position in the list, so equal net worths still get different numbers.
    game.PrintLine(StandingRow(++rank, investor.playerName, BoardNameOf(state, investor.board),
                               investor.netWorth));
  }
}

}  // namespace

void ShowLeagueStandings(game::Game& game) {
  game.ClearScreen();
  game::ShowHeading(game, door::kRed, "League Standings");
  try {
    // The file is read before ShowRanking starts, so a failed read leaves no half-printed table
    // above the apology. Only FileError is caught; other exceptions pass to the caller.
    ShowRanking(game, ReadLeagueState(kLeagueFile, *game.fileSystem));
  } catch (const data::FileError& error) {
    game.door.Log(error.what());
    game.Colour(door::kGreen);
    game.PrintLine("The league standings cannot be shown just now; your sysop has been told.");
  }
  game.PrintLine();
  game::Pause(game);
}

}  // namespace league
