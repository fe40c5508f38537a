// Loading and logon: the tables are filled here, once per call.
#include "flow/logon.h"

#include "data/data_files.h"
#include "data/load_check.h"
#include "data/net_worth.h"
#include "data/number_text.h"
#include "game/ranking.h"
#include "game/record_changes.h"
#include "game/failure.h"
#include "game/format_amount.h"
#include "game/game.h"
#include "game/visible_text.h"
#include "market/market_day.h"

namespace flow {
namespace {

void LoadTables(game::Game& game) {
  game::Guarded(game, game::kLocReadStockFile, [&] { game.stocks = data::ReadStockFile(); });
  game::Guarded(game, game::kLocReadDayFile, [&] { game.day = data::ReadDayFile(); });
  game.PrintLine();
  game.PrintLine();
  game.callerName = game.state().CallerFullName();
  game.callerRow = game::kNoRow;
  game::Guarded(game, game::kLocReadPlayerFile, [&] { game.players = data::ReadPlayerFile(); });
  for (int r = 1; r <= game.players.playerCount; ++r) {
    if (game.Row(r).playerName == game.callerName) game.callerRow = r;
    game.NetWorth(r) = data::NetWorthOf(game.stocks, game.Row(r));
  }
}

// A value the call would fail to write ends the call now, before the market
// day or the logon shows or writes anything.
void CheckValuesToWrite(game::Game& game) {
  const bool enrols =
      game.callerRow == game::kNoRow && game.players.playerCount < data::kMaxPlayers;
  game::Guarded(game, game::kLocCheckValuesToWrite,
                [&] { data::CheckValuesToWrite(game.day, enrols); });
}

void WelcomeBack(game::Game& game) {
  game.Colour(door::kCyan);
  game.PrintLine("Welcome back, " + game.state().CallerFirstName + ".  You last called on " +
                 game::VisibleText(game.Caller().lastCallDate));
  game.Colour(door::kCyan);
  game.PrintLine("Let's make some money...");
  game.PrintLine();
  game::Pause(game);
}

void RefuseForLackOfRoom(game::Game& game) {
  game.Colour(door::kBlue);
  game.PrintLine("No room currently available in the game--consult sysop");
  game::RecordChanges(game);
  game.door.LeaveDoor();
  throw door::ProgramEnd{0};
}

void Enrol(game::Game& game) {
  if (game.players.playerCount >= data::kMaxPlayers) RefuseForLackOfRoom(game);
  const std::string& starting_cash = game.day.startingCash;
  game.players.rows.emplace_back();
  game.players.playerCount += 1;
  game.callerRow = game.players.playerCount;
  game.PrintLine();
  game.Colour(door::kCyan);
  game.PrintLine("Welcome new user");
  game.Colour(door::kCyan);
  game.PrintLine("Your sysop has provided you with $" + game::FormatAmount(starting_cash) +
                 " to invest wisely.");
  data::Player& row = game.Caller();
  row.playerName = game.callerName;
  row.cash = starting_cash;
  row.lastCallDate = game.clock.TodayDateText();
  row.holdings.fill("0");
  game.NetWorth(game.callerRow) = data::SingleValueOf(starting_cash);
  game.PrintLine();
  game.Colour(door::kCyan);
  game.PrintLine("New user logon complete...");
  game.PrintLine();
  game.PrintLine();
  game::Pause(game);
}

}  // namespace

void LoadAndLogon(game::Game& game) {
  LoadTables(game);
  CheckValuesToWrite(game);
  const std::string today = game.clock.TodayDateText();
  if (today != game.day.lastMarketDate) market::MarketDay(game);
  if (game.callerRow != game::kNoRow) {
    WelcomeBack(game);
  } else {
    Enrol(game);
  }
  game.Caller().lastCallDate = today;
  SortPlayersByNetWorth(game);
  RefindCaller(game);
}

}  // namespace flow
