// The news archive screen: ten dated stories kept by the market day.
#include "market/news_archive.h"

#include <string>

#include "game/game.h"
#include "game/visible_text.h"

namespace market {
namespace {
// An archive line is date text and "---" (13 characters), then the story.
constexpr std::size_t kDatePart = 13;
}  // namespace

void ShowNewsArchives(game::Game& game) {
  game.ClearScreen();
  game::ShowHeading(game, door::kBlue, "News Archives");
  for (const std::string& line : game.day.newsArchive) {
    // A short line of a fresh day file shows whole, with an empty story.
    game.Colour(door::kRed);
    game.PrintLine(game::VisibleText(line.substr(0, kDatePart)));
    game.InverseColours();
    const std::string story = line.size() > kDatePart ? line.substr(kDatePart) : std::string();
    game.PrintLine(game::VisibleText(story));
  }
  game::Pause(game);
}

}  // namespace market
