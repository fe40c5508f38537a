// The main menu: eleven actions (twelve in a league) and the exit, chosen by
// whole-text match.
#include "flow/main_menu.h"

#include <array>
#include <cctype>
#include <functional>
#include <string>

#include "game/record_changes.h"
#include "game/game.h"
#include "game/shared_tables.h"
#include "league/standings.h"
#include "market/news_archive.h"
#include "market/todays_news.h"
#include "reports/financial_position.h"
#include "reports/financial_trends.h"
#include "reports/instructions.h"
#include "reports/stock_statistics.h"
#include "reports/top_holders.h"
#include "reports/top_investors.h"
#include "trading/financial_advice.h"
#include "trading/rpn_calculator.h"
#include "trading/trading_desk.h"

namespace flow {
namespace {

// Runs the main menu as a loop of passes, each of which refreshes the tables, draws the entries,
// reads one choice and runs the matching screen. The league flag travels through drawing, reading
// and dispatch, so the extra entry and its key appear together. The labels here and the keys in
// kChoices are separate lists and must be changed together. The loop ends when an exception leaves
// it, as the exit choice does by throwing door::ProgramEnd.
constexpr std::array<const char*, 11> kEntries = {
    "[1] Your Financial Position", "[2] Stock Statistics",
    "[3] Top Investors",           "[4] Top Stock Holders",
    "[5] Financial Advice, Cost $50.00", "[6] Financial Trends",
    "[7] RPN Calculator",          "[8] Today's Financial News",
    "[9] Do Some Trading",         "[N] News Archives",
    "[I] Instructions"};

constexpr const char* kLeagueEntry = "[L] League Standings";

void DrawMenu(game::Game& game, bool league) {
  game.ClearScreen();
  game::ShowHeading(game, door::kRed, "Main Menu");
  for (const char* entry : kEntries) {
    game.Colour(door::kGreen);
    game.PrintKeysLine(entry);
  }
  if (league) {
    game.Colour(door::kGreen);
    game.PrintKeysLine(kLeagueEntry);
  }
  game.PrintLine();
  game.Colour(door::kBlue);
  game.PrintKeysLine("[X] Exit from TRADEWYN");
}

// Only a whole one-letter answer is raised: "n" becomes "N", but "no" stays as typed. An empty
// answer matches nothing, so choice[0] is not touched.
std::string ReadChoice(game::Game& game, bool league) {
  game.Colour(door::kRed);
  std::string choice = game.Input("    Your choice: ");
  if (choice == "n" || choice == "i" || choice == "x" || (league && choice == "l"))
    choice[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(choice[0])));
  return choice;
}

// Changes are recorded while the door is still open; the throw then unwinds out of MainMenu's
// endless loop.
[[noreturn]] void Leave(game::Game& game) {
  game::RecordChanges(game);
  game.door.LeaveDoor();
  throw door::ProgramEnd{0};
}

using Action = void (*)(game::Game&);

struct Choice {
  const char* key;
  Action action;
};

// Order does not matter to the lookup, but each key must be a capital or a digit, because
// ReadChoice has raised the letters by then.
constexpr std::array<Choice, 11> kChoices = {{
    {"1", reports::ShowFinancialPosition},
    {"2", reports::ShowStockStatistics},
    {"3", reports::ShowTopInvestors},
    {"4", reports::ShowTopHolders},
    {"5", trading::FinancialAdvice},
    {"6", reports::ShowFinancialTrends},
    {"7", trading::RpnCalculator},
    {"8", market::ShowTodaysNews},
    {"9", trading::TradingDesk},
    {"N", market::ShowNewsArchives},
    {"I", reports::ShowInstructions},
}};

// Compares the full text, so "10" does not select "1"; an unknown or empty choice gives nullptr.
Action ActionFor(const std::string& choice) {
  for (const Choice& c : kChoices)
    if (choice == c.key) return c.action;
  return nullptr;
}

}  // namespace

void MainMenuPass(game::Game& game, bool league) {
  // Each screen shows the files as they are when it is chosen.
  game::RefreshTables(game);
  // Follows the refresh so that the caller's worth is worked out from the tables just loaded.
  game.UpdateCallerNetWorth();
  DrawMenu(game, league);
  const std::string choice = ReadChoice(game, league);
  if (choice == "X") Leave(game);
  if (league && choice == "L") return league::ShowLeagueStandings(game);
  // Must come before the table lookup, whose "I" entry would show the instructions without the
  // league's page.
  if (league && choice == "I") return reports::ShowInstructions(game, true);
  // An unknown choice does nothing here, and MainMenu's next pass draws the menu again.
  if (Action action = ActionFor(choice)) action(game);
}

void MainMenu(game::Game& game, bool league) {
  for (;;) MainMenuPass(game, league);
}

}  // namespace flow
