// Loading and logon: the tables are filled here, once per call.
#include "flow/logon.h"

#include <optional>

#include "data/data_files.h"
#include "data/load_check.h"
#include "data/net_worth.h"
#include "data/number_text.h"
#include "game/ranking.h"
#include "game/record_changes.h"
#include "game/failure.h"
#include "game/format_amount.h"
#include "game/game.h"
#include "game/shared_tables.h"
#include "game/visible_text.h"
#include "league/member.h"
#include "market/market_day.h"

namespace flow {
namespace {

// What the logon's change found, for the screens that follow it.
struct Arrival {
  bool known = false;         // the caller has a row
  bool room = true;           // a new caller found room to enrol
  std::string lastCallDate;   // a known caller's, before today's stamp
};

void WelcomeBack(game::Game& game, const Arrival& arrival) {
  game.Colour(door::kCyan);
  game.PrintLine("Welcome back, " + game.state().CallerFirstName + ".  You last called on " +
                 game::VisibleText(arrival.lastCallDate));
  game.Colour(door::kCyan);
  game.PrintLine("Let's make some money...");
  game.PrintLine();
  game::Pause(game);
}

void RefuseForLackOfRoom(game::Game& game) {
  game.Colour(door::kBlue);
  game.PrintLine("No room currently available in the game--consult sysop");
  game::RecordChanges(game);
  game.door.NoteCallEnd("call end: game full, no room for a new player");
  game.door.LeaveDoor();
  throw door::ProgramEnd{0};
}

void AddNewPlayer(game::Game& game, const std::string& today) {
  const std::string& starting_cash = game.day.startingCash;
  game.players.rows.resize(static_cast<std::size_t>(game.players.playerCount));
  game.players.rows.emplace_back();
  game.players.playerCount += 1;
  game.callerRow = game.players.playerCount;
  data::Player& row = game.Caller();
  row.playerName = game.callerName;
  row.cash = starting_cash;
  row.lastCallDate = today;
  row.holdings.fill("0");
  game.NetWorth(game.callerRow) = data::SingleValueOf(starting_cash);
}

void ShowEnrolment(game::Game& game) {
  game.PrintLine();
  game.Colour(door::kCyan);
  game.PrintLine("Welcome new user");
  game.Colour(door::kCyan);
  game.PrintLine("Your sysop has provided you with $" +
                 game::FormatAmount(game.day.startingCash) + " to invest wisely.");
  game.PrintLine();
  game.Colour(door::kCyan);
  game.PrintLine("New user logon complete...");
  game.PrintLine();
  game.PrintLine();
  game::Pause(game);
}

// Finds or enrols the caller on the current tables, stamps today's date and
// ranks the players. No room for a new caller changes nothing.
Arrival Arrive(game::Game& game, const std::string& today) {
  Arrival arrival;
  if (game.callerRow != game::kNoRow) {
    arrival.known = true;
    arrival.lastCallDate = game.Caller().lastCallDate;
  } else if (game.players.playerCount >= data::kMaxPlayers) {
    arrival.room = false;
    return arrival;
  } else {
    AddNewPlayer(game, today);
  }
  game.Caller().lastCallDate = today;
  game::SortPlayersByNetWorth(game);
  game::RefindCaller(game);
  return arrival;
}

void LoadAndLogonIn(game::Game& game, bool league_member) {
  game.callerName = game.state().CallerFullName();
  game.callerRow = game::kNoRow;
  const std::string today = game.clock.TodayDateText();
  // The two blank lines stand between reading the stock and day files and
  // reading the player file, also when what follows is a failure.
  bool blank_lines_shown = false;
  auto show_blank_lines = [&] {
    if (blank_lines_shown) return;
    blank_lines_shown = true;
    game.PrintLine();
    game.PrintLine();
  };
  Arrival arrival;
  std::optional<data::FileError> unwritable;
  const auto read_news = [&] {
    show_blank_lines();
    data::NewsTable news;
    game::Guarded(game, game::kLocReadNewsFile, [&] { news = data::ReadNewsFile(); });
    return news;
  };
  const auto then = [&](bool market_day_ran, game::ExtraFiles& extra) {
    // A value the call would fail to write ends the call now, before
    // anything is shown or written.
    try {
      const bool enrols =
          game.callerRow == game::kNoRow && game.players.playerCount < data::kMaxPlayers;
      data::CheckValuesToWrite(game.day, enrols);
    } catch (const data::FileError& error) {
      unwritable = error;
      return game::Touches::kNothing;
    }
    arrival = Arrive(game, today);
    if (arrival.room && league_member) league::SeedFirstCallAfterApply(game, extra);
    if (market_day_ran) return game::Touches::kAllThree;
    return arrival.room ? game::Touches::kStockAndPlayers : game::Touches::kNothing;
  };
  const auto before_failure = [&](int location) {
    if (location >= game::kLocReadPlayerFile) show_blank_lines();
  };
  // One change: the market day of a new date (never in a league member's
  // folder, whose market comes from the host), then the caller's row.
  if (league_member) {
    game::ChangeTablesAndFiles(
        game, game::kLocWriteLogon, [&](game::ExtraFiles& extra) { return then(false, extra); },
        before_failure);
  } else {
    market::ChangeWithMarketDay(
        game, game::kLocWriteLogon, read_news,
        [&](bool market_day_ran) {
          game::ExtraFiles none;
          return then(market_day_ran, none);
        },
        before_failure);
  }
  if (unwritable) {
    show_blank_lines();
    game::Guarded(game, game::kLocCheckValuesToWrite, [&] { throw *unwritable; });
  }
  show_blank_lines();
  if (arrival.known) {
    WelcomeBack(game, arrival);
  } else if (!arrival.room) {
    RefuseForLackOfRoom(game);
  } else {
    ShowEnrolment(game);
  }
}

}  // namespace

void LoadAndLogon(game::Game& game) { LoadAndLogonIn(game, false); }

void LoadAndLogonAsMember(game::Game& game) { LoadAndLogonIn(game, true); }

void NoteMarketNotArrived(game::Game& game) {
  if (game.day.lastMarketDate == game.clock.TodayDateText()) return;
  game.Colour(door::kCyan);
  game.PrintLine("Today's market has not arrived yet: you trade on that of " +
                 game::VisibleText(game.day.lastMarketDate) + ".");
}

}  // namespace flow
