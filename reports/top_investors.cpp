// Top investors: shown at every logon and from the main menu.
#include "reports/top_investors.h"

#include "data/number_text.h"
#include "game/ranking.h"
#include "game/format_amount.h"
#include "game/failure.h"
#include "game/game.h"
#include "game/shared_tables.h"
#include "game/visible_text.h"

namespace reports {
namespace {
constexpr std::size_t kNameColumn = 25;
}

void ShowTopInvestors(game::Game& game) {
  game.ClearScreen();
  game.Colour(door::kMagenta);
  game.PrintLine("Sorting...");
  // The ranking fixes the order of the player file: a new order is a change.
  // Rows already in order stay so, and then the files need no lock.
  game::ChangeTablesIfNeeded(
      game, game::kLocWriteRanking, [&] { return !game::Ranked(game); },
      [&] {
        const data::PlayerTable before = game.players;
        game::SortPlayersByNetWorth(game);
        game::RefindCaller(game);
        return game.players.rows == before.rows ? game::Touches::kNothing
                                                : game::Touches::kStockAndPlayers;
      });
  game.Colour(door::kRed);
  game.PrintLine("Top investors are...");
  game.PrintLine();
  for (int rank = 1; rank <= 3; ++rank) {
    const bool used = rank <= game.players.playerCount;
    const float worth = used ? game.NetWorth(rank) : 0.0f;
    std::string name = used ? game::VisibleText(game.Row(rank).playerName) : std::string();
    name = (name + std::string(kNameColumn, '.')).substr(0, kNameColumn);
    game.Colour(door::kRed);
    game.PrintLine(name + "Net worth...$" + game::FormatAmount(data::NumberText(worth)));
  }
  game.PrintLine();
  game::RefindCaller(game);
  game::Pause(game);
}

}  // namespace reports
