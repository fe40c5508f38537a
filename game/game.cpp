// The print helpers of the game context.
#include "game/game.h"

#include <string>

#include "data/net_worth.h"

namespace game {

// Print and input helpers store their text in the door's OutLine and then call the door operations
// that work on it, so the store must come first and replaces whatever was there. The net worth
// update needs a valid callerRow: with kNoRow the bounds-checked row access throws.
void Game::UpdateCallerNetWorth() {
  NetWorth(callerRow) = data::NetWorthOf(stocks, Caller());
}

void Game::PrintLine(std::string_view text) {
  door.state.OutLine = text;
  door.DoorPrintLine();
}

void Game::Print(std::string_view text) {
  door.state.OutLine = text;
  door.DoorPrint();
}

// Highlighting works on OutLine, so it has to run between the store and the print.
void Game::PrintKeysLine(std::string_view text) {
  door.state.OutLine = text;
  door.DoorHighlightKeys();
  door.DoorPrintLine();
}

std::string Game::Input(std::string_view prompt) {
  door.state.OutLine = prompt;
  door.DoorInput();
  return door.state.InputText;
}

std::string Game::InputKeys(std::string_view prompt) {
  door.state.OutLine = prompt;
  door.DoorHighlightKeys();
  door.DoorInput();
  return door.state.InputText;
}

void Pause(Game& game) {
  game.Colour(door::kBlue);
  game.InputKeys("Press [ENTER] to continue...");
}

void ShowHeading(Game& game, int colour, std::string_view title) {
  game.Colour(colour);
  game.Print("TRADEWYN:  ");
  game.TitleColours();
  game.PrintLine(title);
  game.Colour(colour);
  game.PrintLine("-----------------  " + std::string(title.size(), '='));
}

}  // namespace game
