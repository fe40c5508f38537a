// Loading and logon: the tables are filled here, once per call.
#include "data/logon.h"

#include "data/data_files.h"
#include "data/net_worth.h"
#include "data/number_text.h"
#include "data/ranking.h"
#include "data/record_changes.h"
#include "flow/failure.h"
#include "flow/format_amount.h"
#include "flow/game.h"
#include "market/market_day.h"

namespace data {
namespace {

// Fills the game's tables from the data files, finds the caller among the players by full name,
// and greets or enrols them. Stocks are read before players because each net worth needs the
// prices. A market day, when due, runs before the greeting, and the players are ranked last, once
// the caller has a row.
void LoadTables(flow::Game& game) {
  flow::Guarded(game, flow::kLocReadStockFile, [&] { game.stocks = ReadStockFile(); });
  flow::Guarded(game, flow::kLocReadDayFile, [&] { game.day = ReadDayFile(); });
  game.PrintLine();
  game.PrintLine();
  const door::DoorState& st = game.state();
  // Without a last name no space is added: a trailing one would keep the name from matching its
  // row.
  game.callerName = st.CallerLastName.empty()
                        ? st.CallerFirstName
                        : st.CallerFirstName + " " + st.CallerLastName;
  game.callerRow = flow::kNoRow;
  flow::Guarded(game, flow::kLocReadPlayerFile, [&] { game.players = ReadPlayerFile(); });
  for (int r = 1; r <= game.players.playerCount; ++r) {
    // The scan goes on after a match because every row needs its net worth; of duplicate names the
    // last row wins.
    if (game.Row(r).playerName == game.callerName) game.callerRow = r;
    game.NetWorth(r) = NetWorthOf(game.stocks, game.Row(r));
  }
}

void WelcomeBack(flow::Game& game) {
  game.Colour(door::kCyan);
  game.PrintLine("Welcome back, " + game.state().CallerFirstName + ".  You last called on " +
                 game.Caller().lastCallDate);
  game.Colour(door::kCyan);
  game.PrintLine("Let's make some money...");
  game.PrintLine();
  flow::Pause(game);
}

void RefuseForLackOfRoom(flow::Game& game) {
  game.Colour(door::kBlue);
  game.PrintLine("No room currently available in the game--consult sysop");
  // Recorded before leaving, since a market day may already have changed the tables.
  flow::RecordChanges(game);
  game.door.LeaveDoor();
  throw door::ProgramEnd{0};
}

void Enrol(flow::Game& game) {
  // This call throws when the table is full, so no row is added past the limit.
  if (game.players.playerCount >= kMaxPlayers) RefuseForLackOfRoom(game);
  const std::string& starting_cash = game.day.startingCash;
  game.players.rows.emplace_back();
  game.players.playerCount += 1;
  game.callerRow = game.players.playerCount;
  game.PrintLine();
  game.Colour(door::kCyan);
  game.PrintLine("Welcome new user");
  game.Colour(door::kCyan);
  game.PrintLine("Your sysop has provided you with $" + flow::FormatAmount(starting_cash) +
                 " to invest wisely.");
  Player& row = game.Caller();
  row.playerName = game.callerName;
  row.cash = starting_cash;
  row.lastCallDate = game.clock.TodayDateText();
  row.holdings.fill("0");
  // With all holdings at zero, net worth is the cash alone: "5000" gives 5000.
  game.NetWorth(game.callerRow) = SingleValueOf(starting_cash);
  game.PrintLine();
  game.Colour(door::kCyan);
  game.PrintLine("New user logon complete...");
  game.PrintLine();
  game.PrintLine();
  flow::Pause(game);
}

}  // namespace

void LoadAndLogon(flow::Game& game) {
  LoadTables(game);
  const std::string today = game.clock.TodayDateText();
  if (today != game.day.lastMarketDate) market::MarketDay(game);
  if (game.callerRow != flow::kNoRow) {
    WelcomeBack(game);
  } else {
    Enrol(game);
  }
  // Set only now, because the welcome shows the previous date.
  game.Caller().lastCallDate = today;
  SortPlayersByNetWorth(game);
  // Sorting can move the caller's row, so callerRow must be found again.
  RefindCaller(game);
}

}  // namespace data
