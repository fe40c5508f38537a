// Loading and logon: the tables are filled here, once per call.
#include "flow/logon.h"

#include <functional>
#include <string>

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

bool RoomToEnrol(const game::Game& game) {
  return game.players.playerCount < data::kMaxPlayers;
}

// Finds or enrols the caller on the current tables, stamps today's date and
// ranks the players. No room for a new caller changes nothing.
Arrival Arrive(game::Game& game, const std::string& today) {
  Arrival arrival;
  if (game.callerRow != game::kNoRow) {
    arrival.known = true;
    arrival.lastCallDate = game.Caller().lastCallDate;
  } else if (!RoomToEnrol(game)) {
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

// What the caller's arrival writes besides a market day.
game::Touches WritesOf(const Arrival& arrival) {
  return arrival.room ? game::Touches::kStockAndPlayers : game::Touches::kNothing;
}

// A value the call would fail to write ends the call before anything is
// shown or written. The check runs inside the logon's change, on the
// tables as they are now, and fails at its own location.
void CheckValuesToWrite(const game::Game& game) {
  const bool enrols = game.callerRow == game::kNoRow && RoomToEnrol(game);
  try {
    data::CheckValuesToWrite(game.day, enrols);
  } catch (const data::FileError& error) {
    throw game::Failure(game::FailureCodeOf(error.problem()), game::kLocCheckValuesToWrite,
                        error.what());
  }
}

// The logon's screen has two phases: nothing is shown while the stock and
// day files are read; two blank lines open the second, from the player
// file's read on, also when what ends it is a failure.
enum class Phase { kStockAndDayFiles, kPlayerFileOn };

// One logon: one change of the data files, then the screens of its outcome.
class Logon {
 public:
  Logon(game::Game& game, bool league_member)
      : game_(game), league_member_(league_member), today_(game.clock.TodayDateText()) {}

  // The market day of a new date (never in a league member's folder, whose
  // market comes from the host), then the caller's row, as one change.
  void Change() {
    if (league_member_) {
      game::ChangeTablesAndFiles(game_, game::kLocWriteLogon,
                                 std::bind_front(&Logon::ArriveAsMember, this),
                                 std::bind_front(&Logon::BeforeFailure, this));
    } else {
      market::ChangeWithMarketDay(game_, game::kLocWriteLogon,
                                  std::bind_front(&Logon::ReadNews, this),
                                  std::bind_front(&Logon::ArriveOnBoard, this),
                                  std::bind_front(&Logon::BeforeFailure, this));
    }
  }

  // After the change: the welcome back, the enrolment or the refusal.
  void ShowArrival() {
    EnterPlayerFilePhase();
    if (arrival_.known) {
      WelcomeBack(game_, arrival_);
    } else if (!arrival_.room) {
      RefuseForLackOfRoom(game_);
    } else {
      ShowEnrolment(game_);
    }
  }

 private:
  // news.dat, read outside the lock when a market day is due.
  data::NewsTable ReadNews() {
    EnterPlayerFilePhase();
    data::NewsTable news;
    game::Guarded(game_, game::kLocReadNewsFile,
                  [&] { news = data::ReadNewsFile(data::kNewsFile, *game_.fileSystem); });
    return news;
  }

  // The caller's part of a lone board's change, after the market day when
  // one ran; the day file is then written too.
  game::Touches ArriveOnBoard(bool market_day_ran) {
    CheckValuesToWrite(game_);
    arrival_ = Arrive(game_, today_);
    return market_day_ran ? game::Touches::kAllThree : WritesOf(arrival_);
  }

  // The caller's part of a league member's change, with league.dat when
  // the call seeds the random source.
  game::Touches ArriveAsMember(game::ExtraFiles& extra) {
    CheckValuesToWrite(game_);
    arrival_ = Arrive(game_, today_);
    if (arrival_.room) league::SeedFirstCallAfterApply(game_, extra);
    return WritesOf(arrival_);
  }

  // Runs before the failure handler settles a failure of the change.
  void BeforeFailure(int location) {
    if (game::AtOrAfterPlayerFileRead(location)) EnterPlayerFilePhase();
  }

  // The blank lines, on entering the second phase.
  void EnterPlayerFilePhase() {
    if (phase_ == Phase::kPlayerFileOn) return;
    phase_ = Phase::kPlayerFileOn;
    game_.PrintLine();
    game_.PrintLine();
  }

  game::Game& game_;
  const bool league_member_;
  const std::string today_;
  Phase phase_ = Phase::kStockAndDayFiles;
  Arrival arrival_;
};

void LoadAndLogonIn(game::Game& game, bool league_member) {
  game.callerName = game.state().CallerFullName();
  game.callerRow = game::kNoRow;
  Logon logon(game, league_member);
  logon.Change();
  logon.ShowArrival();
}

}  // namespace

void LoadAndLogon(game::Game& game) { LoadAndLogonIn(game, false); }

void LoadAndLogonAsMember(game::Game& game) { LoadAndLogonIn(game, true); }

void NoteMarketNotArrived(game::Game& game) {
  constexpr std::size_t kNoticeWidth = 79;
  if (game.day.lastMarketDate == game.clock.TodayDateText()) return;
  // A date is ten columns; whatever else a line holds stays on one line.
  const std::string lines[] = {
      "Today's league market has not arrived yet; the last was that of " +
          game::VisibleText(game.day.lastMarketDate) + ".",
      "Until it comes, you trade at that market's prices, and the shares this board",
      "may sell stand as they were then.  Your trades count as usual."};
  for (std::string line : lines) {
    if (line.size() > kNoticeWidth) line.resize(kNoticeWidth);
    game.Colour(door::kCyan);
    game.PrintLine(line);
  }
  game.PrintLine();
  // The screens that follow clear it: the caller reads it first.
  game::Pause(game);
}

}  // namespace flow
