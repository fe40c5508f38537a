// delete and purge: players leave, their shares go back to the market.
#include "sysop/remove_players.h"

#include <cstdio>
#include <optional>
#include <set>
#include <ostream>

#include "base/text.h"
#include "data/number_text.h"
#include "sysop/commands.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/stored_form.h"
#include "sysop/sysop_log.h"
#include "sysop/echoed.h"

namespace sysop {
namespace {

// Takes players out by name or by age of their last call and puts the stocks' share counts right.
// Delete and Purge check their arguments and build a test for who leaves; RemoveAndRecord runs
// RemovePlayers with that test inside ChangeTables, then logs and prints the result. RemovePlayers
// works on the tables in memory alone. The test may be run again when a change is made again, so
// it must give the same answer for the same row.
constexpr long kMostDays = 36500;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DayNumber(int y, int m, int d) {
  // The year is counted from March, so a leap day falls at its end; January and February belong to
  // the year before.
  y -= m <= 2 ? 1 : 0;
  // Rounds down for negative years too: January of year 0 gives y = -1, era -1 and yoe 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // Days since 1 March: April is month 1 and gives (153 + 2) / 5 = 31, the length of March.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 moves the zero from 0000-03-01 to 1970-01-01.
  // 2000-03-01 has era 5 and doe 0, so it gives 730485 - 719468 = 11017.
  return era * 146097 + doe - 719468;
}

std::optional<long> DayNumberOf(const std::string& date) {
  int m = 0, d = 0, y = 0;
  char tail = 0;
  // The %c catches anything after the year: 03-01-200x fills four items, not three, and is
  // refused. A blank in place of a leading zero still reads.
  if (date.size() != 10 || std::sscanf(date.c_str(), "%2d-%2d-%4d%c", &m, &d, &y, &tail) != 3)
    return std::nullopt;
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  return DayNumber(y, m, d);
}

// Loads, removes, writes both files as one change, logs; under the lock.
// `none`: the error when nobody leaves; empty when that is no error.
int RemoveAndRecord(Context& context, const std::string& what,
                    const std::function<bool(const data::Player&)>& leaves,
                    const std::string& none = {}) {
  RequireFolderOwner();
  Session session(context.clock);
  game::Game& game = session.game;
  Removal removal;
  // The result is assigned afresh on each run of the change, so a repeat does not list anyone
  // twice. KeepStoredForm comes after the removal, because it matches the rows that remain against
  // the files.
  ChangeTables(session, [&] {
    removal = RemovePlayers(game.stocks, game.players, leaves);
    if (removal.names.empty()) return game::Touches::kNothing;
    KeepStoredForm(game.stocks, game.players);
    return game::Touches::kStockAndPlayers;
  });
  // Delete passes an error text and fails here; purge passes none and ends with status 0.
  if (removal.names.empty()) {
    if (!none.empty()) throw ToolError(none);
    context.out << "nobody to remove (" << Echoed(what) << "); nothing changed\n";
    return 0;
  }
  std::string names;
  for (const std::string& name : removal.names) names += (names.empty() ? "" : ", ") + name;
  // Comes after ChangeTables has returned, because LogEvent treats the change as made.
  LogEvent(what + ": removed " + std::to_string(removal.names.size()) + " player" +
               (removal.names.size() == 1 ? "" : "s") + ": " + names,
           context.err);
  for (const std::string& name : removal.names)
    context.out << "removed " << EchoedCp437(name) << "\n";
  context.out << data::BareNumberText(removal.shares_returned)
              << " shares went back to the market; " << game.players.playerCount << " player"
              << (game.players.playerCount == 1 ? "" : "s") << " left\n";
  for (const std::string& fix : removal.corrections) context.out << EchoedCp437(fix) << "\n";
  return 0;
}

}  // namespace

// Negative when `to` is the earlier date; 12-31-1999 to 01-01-2000 gives 1.
std::optional<long> DaysBetween(const std::string& from, const std::string& to) {
  const auto a = DayNumberOf(from);
  const auto b = DayNumberOf(to);
  if (!a || !b) return std::nullopt;
  return *b - *a;
}

Removal RemovePlayers(data::StockTable& stocks, data::PlayerTable& players,
                      const std::function<bool(const data::Player&)>& leaves) {
  Removal removal;
  std::vector<data::Player> kept;
  std::array<double, data::kStockCount> held_before{};
  // Holdings are summed before the test is asked, so held_before covers those who leave as well as
  // those who stay.
  for (const data::Player& player : players.rows) {
    for (int s = 0; s < data::kStockCount; ++s)
      held_before[s] += data::ValueOf(player.holdings[s]);
    if (!leaves(player)) {
      kept.push_back(player);
      continue;
    }
    removal.names.push_back(player.playerName);
    for (const std::string& holding : player.holdings)
      removal.shares_returned += data::ValueOf(holding);
  }
  // With nobody leaving, the tables stay as they are, and a share count that is off is neither
  // corrected nor reported.
  if (removal.names.empty()) return removal;
  players.rows = std::move(kept);
  players.playerCount = static_cast<int>(players.rows.size());
  // With sharesHeld 150 while A holds 100 and B 40, the sum before is 140 and a correction is
  // noted; once B leaves, sharesHeld becomes 100. The new count is summed from the rows kept, not
  // reckoned from the old one, so an old error is not carried on.
  for (int s = 0; s < data::kStockCount; ++s) {
    data::Stock& stock = stocks[s];
    if (data::ValueOf(stock.sharesHeld) != held_before[s])
      removal.corrections.push_back(
          "stock " + std::to_string(s + 1) + " (" + stock.companyName + "): shares held were " +
          stock.sharesHeld + " but the players held " + data::BareNumberText(held_before[s]) +
          "; now set to what the players hold");
    double held = 0;
    for (const data::Player& player : players.rows) held += data::ValueOf(player.holdings[s]);
    // As a sale writes it; a count that stays keeps its text.
    if (data::ValueOf(stock.sharesHeld) != held) stock.sharesHeld = data::BareNumberText(held);
  }
  return removal;
}

int Delete(const Args& args, Context& context) {
  if (args.size() != 1 || args[0].empty())
    throw UsageError("delete takes one player name, in quotes: delete \"Jane Doe\"");
  const std::string name = args[0];
  return RemoveAndRecord(
      context, "delete \"" + name + "\"",
      // The name as stored (CP437), or as typed on a UTF-8 console.
      [&](const data::Player& player) {
        // Asked of each row, so two rows with the same name would both leave.
        return player.playerName == name || player.playerName == base::Utf8ToCp437(name);
      },
      "no player is named \"" + name +
          "\" (names must match exactly, capitals too); 'tradewyn-sysop players' lists them");
}

int Purge(const Args& args, Context& context) {
  if (args.size() != 2 || args[0] != "--days")
    throw UsageError("purge needs --days N, e.g. purge --days 90");
  const std::string& text = args[1];
  // The length and digit tests come first, so stol gets at most five digits and cannot overflow;
  // 00090 passes as 90, 36501 is refused.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stol(text) < 1 || std::stol(text) > kMostDays)
    throw UsageError("--days wants a whole number of days from 1 to 36500, not \"" + text + "\"");
  const long days = std::stol(text);
  // Read once, so each row, and each repeat of the change, is measured against the same day.
  const std::string today = context.clock.TodayDateText();
  std::set<std::string> undated;  // a change made again names them once
  const int status = RemoveAndRecord(
      context, "purge --days " + text, [&](const data::Player& player) {
        const auto since = DaysBetween(player.lastCallDate, today);
        if (!since) undated.insert(player.playerName);
        // Exactly N days is enough: with --days 30 on 03-31-2024, a last call on 03-01-2024 leaves
        // and one on 03-02-2024 stays. A player without a readable date stays, and so does one
        // whose date lies ahead.
        return since && *since >= days;
      });
  for (const std::string& name : undated)
    context.out << "kept " << EchoedCp437(name)
                << ": the last call date is not a date MM-DD-YYYY\n";
  return status;
}

}  // namespace sysop
