// The trading menu: purchase, sale, the calculator, back to the main menu.
#include "trading/trading_desk.h"

#include <string>

#include "game/game.h"
#include "game/shared_tables.h"
#include "reports/financial_position.h"
#include "trading/rpn_calculator.h"

namespace trading {
namespace {

void DrawTradingMenu(game::Game& game) {
  game.ClearScreen();
  game::ShowHeading(game, door::kRed, "Trading Menu");
  for (const char* item : {"[1] Purchase some stock", "[2] Sell some stock", "[3] RPN Calculator",
                           "[4] Return to Main Menu"}) {
    game.Colour(door::kGreen);
    game.PrintKeysLine(item);
  }
  game.PrintLine();
}

// Repeats the prompt, without redrawing the menu, until the entry lies from
// "1" to "4" by byte order; so "10" and "3x" pass and then match no item.
std::string AskTradingChoice(game::Game& game) {
  for (;;) {
    game.Colour(door::kBlue);
    std::string entry = game.Input("    Your Choice: ");
    if (entry >= "1" && entry <= "4") return entry;
  }
}

}  // namespace

void TradingDesk(game::Game& game) {
  game::RefreshTables(game);
  game.ClearScreen();
  reports::ShowFinancialPosition(game);
  for (;;) {
    DrawTradingMenu(game);
    std::string choice = AskTradingChoice(game);
    if (choice == "1") {
      PurchaseStock(game);
    } else if (choice == "2") {
      SellStock(game);
    } else if (choice == "3") {
      RpnCalculator(game);
    } else if (choice == "4") {
      return;
    }
  }
}

}  // namespace trading
