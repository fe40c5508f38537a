// League standings: the richest players of every board of the league.
#include "league/standings.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/file_error.h"
#include "data/number_text.h"
#include "game/format_amount.h"
#include "game/game.h"
#include "game/visible_text.h"
#include "league/member.h"

namespace league {
namespace {

// One short of the 80 columns a screen has; ranking and board rows longer than this are cut.
constexpr std::size_t kLineWidth = 79;
constexpr std::size_t kNameWidth = 24;
constexpr std::size_t kBoardWidth = 24;

// A board number missing from `state.boards` still gets a name: 9 becomes "Board 9".
std::string BoardNameOf(const LeagueState& state, int board) {
  for (const BoardName& known : state.boards)
    if (known.board == board) return known.name;
  return "Board " + std::to_string(board);
}

// `text` cut or filled with dots to `width`.
std::string Column(const std::string& text, std::size_t width) {
  // Adding a full `width` of dots first means the cut always has enough to take, even from an
  // empty text.
  return (text + std::string(width, '.')).substr(0, width);
}

// Four characters for ranks 1 to 99, so the columns after it line up.
std::string RankText(int rank) { return (rank < 10 ? " " : "") + std::to_string(rank) + ". "; }

// "NN. player.... board..... $amount"; a long amount takes room from the
// name and board columns so the line stays within the screen.
std::string StandingRow(int rank, const std::string& player, const std::string& board,
                        float net_worth) {
  const std::string amount = "$" + game::FormatAmount(data::NumberText(net_worth));
  const std::string rank_text = RankText(rank);
  const std::size_t fixed = rank_text.size() + 2 + amount.size();
  // The sizes are unsigned, so a plain subtraction would wrap to a huge room once the amount alone
  // overfills the line.
  const std::size_t room = kLineWidth > fixed ? kLineWidth - fixed : 0;
  // Halving rounds down and the board takes the rest: a 46-character amount makes `fixed` 52 and
  // `room` 27, giving 13 for the name and 14 for the board. From a room of 48 up, both get their
  // full 24.
  const std::size_t name_width = std::min(kNameWidth, room / 2);
  const std::size_t board_width = std::min(kBoardWidth, room - name_width);
  // Names are cleaned before they are cut, so the column width holds whatever the cleaning does to
  // their length.
  std::string row = rank_text + Column(game::VisibleText(player), name_width) + " " +
                    Column(game::VisibleText(board), board_width) + " " + amount;
  if (row.size() > kLineWidth) row.resize(kLineWidth);
  return row;
}

constexpr std::size_t kPageRows = 21;  // of 24: the heading's two and the pause's one

// An empty `text` is a spacer, which ShowPages drops at the top of a later page.
struct Line {
  int colour;
  std::string text;
};

// What the screen shows below its heading, line by line.
std::vector<Line> StandingsLines(const LeagueState& state, const std::string& market_date) {
  std::vector<Line> lines;
  if (state.appliedDay == 0) {
    lines.push_back(
        {door::kGreen, "No league standings yet: they come with the league's next market."});
    return lines;
  }
  lines.push_back(
      {door::kCyan, game::VisibleText(StandingsAsOf(state.appliedDay, market_date)) + ":"});
  // Ranks are positions in `state.ranking`, which is not sorted here; equal net worths still get
  // different ranks.
  int rank = 0;
  for (const RankedInvestor& investor : state.ranking)
    lines.push_back({door::kGreen, StandingRow(++rank, investor.playerName,
                                               BoardNameOf(state, investor.board),
                                               investor.netWorth)});
  if (state.ranking.empty()) lines.push_back({door::kGreen, "No player is ranked yet."});
  if (!state.standings.empty()) lines.push_back({door::kGreen, ""});
  for (const BoardStanding& standing : state.standings) {
    // The reason has 54 columns left after the name and space; the stale one with a ten-character
    // date takes 53.
    std::string line = Column(game::VisibleText(BoardNameOf(state, standing.board)), kBoardWidth) +
                       " " + game::VisibleText(StandingReason(standing));
    if (line.size() > kLineWidth) line.resize(kLineWidth);
    lines.push_back({door::kCyan, line});
  }
  return lines;
}

void ShowHeading(game::Game& game) {
  game::ShowHeading(game, door::kRed, "League Standings");
}

// The lines in pages of kPageRows, each page under the heading and ending
// in a pause; a blank line before the pause where there is room.
void ShowPages(game::Game& game, const std::vector<Line>& lines) {
  std::size_t at = 0;
  // `first` gives even an empty list one page, and so a pause.
  for (bool first = true; first || at < lines.size(); first = false) {
    // The caller has already drawn the first page's heading. With 20 ranked players the spacer
    // falls just past page one and is skipped here.
    if (!first) {
      game.ClearScreen();
      ShowHeading(game);
      while (at < lines.size() && lines[at].text.empty()) ++at;
    }
    const std::size_t end = std::min(lines.size(), at + kPageRows);
    const std::size_t shown = end - at;
    for (; at < end; ++at) {
      game.Colour(lines[at].colour);
      game.PrintLine(lines[at].text);
    }
    // A full page has no row to spare: one more would push the heading off.
    if (shown < kPageRows) game.PrintLine();
    game::Pause(game);
  }
}

}  // namespace

std::string StandingsAsOf(std::int64_t day, std::string_view date) {
  return "As of league day " + std::to_string(day) + ", the market of " + std::string(date);
}

std::string StandingReason(const BoardStanding& standing) {
  switch (standing.kind) {
    case StandingKind::kNoReport: return "no report yet: no players shown";
    case StandingKind::kStale:
      // `since` may be empty, and the wording then leaves the date out.
      return (standing.since.empty() ? std::string("no new report")
                                     : "no report since " + standing.since) +
             ": players as they were then";
    case StandingKind::kNotInMarket: return "not yet in the market: no players shown";
    case StandingKind::kLeft: return "left the league: no players shown";
  }
  return "";
}

void ShowLeagueStandings(game::Game& game) {
  game.ClearScreen();
  ShowHeading(game);
  std::vector<Line> lines;
  try {
    lines = StandingsLines(ReadLeagueState(kLeagueFile, *game.fileSystem),
                           game.day.lastMarketDate);
  } catch (const data::FileError& error) {
    // Only the log gets the error's details; the caller sees a general line, paged and paused like
    // the standings.
    game.door.Log(error.what());
    lines = {{door::kGreen,
              "The league standings cannot be shown just now; your sysop has been told."}};
  }
  ShowPages(game, lines);
}

}  // namespace league
