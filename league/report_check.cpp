// The host's check of a report's claims against its books: pure functions
// of the report, the caps and the events, so the intake and the league day
// share one reading of them.
#include "league/report_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "data/number_text.h"

namespace league {
namespace {

using data::ValueOf;

std::string PlayerWords(std::size_t index, const ReportedPlayer& player) {
  return "player " + std::to_string(index + 1) + " (" + player.playerName + ")";
}

std::string StockWords(int s) { return "stock " + std::to_string(s + 1); }

// Two rows of one name: the game finds a caller by the name, same
// characters, same case, so a board never keeps two.
std::string DuplicateName(const BoardReport& report) {
  for (std::size_t i = 1; i < report.players.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (report.players[i].playerName == report.players[j].playerName)
        return "player " + std::to_string(i + 1) + "'s name is player " + std::to_string(j + 1) +
               "'s too";
  return "";
}

// The game never takes cash below 0 (a purchase costs at most the cash,
// advice needs $50 first), holds no negative share, and so no negative
// net worth either: prices are 0 or more once a market day is done.
std::string OutOfGameBounds(const BoardReport& report) {
  for (std::size_t i = 0; i < report.players.size(); ++i) {
    const ReportedPlayer& player = report.players[i];
    const double cash = ValueOf(player.cash);
    if (cash < 0) return PlayerWords(i, player) + " has " + CountText(cash) + " in cash, below 0";
    for (int s = 0; s < data::kStockCount; ++s) {
      const double held = ValueOf(player.holdings[s]);
      if (held < 0)
        return PlayerWords(i, player) + " holds " + CountText(held) + " of " + StockWords(s) +
               ", below 0";
    }
    if (player.netWorth < 0)
      return PlayerWords(i, player) + " has a net worth of " + CountText(player.netWorth) +
             ", below 0";
  }
  return "";
}

// Summed as the board sums them, row by row, so an honest line is equal
// to the last bit.
StockCounts PlayersHold(const BoardReport& report) {
  StockCounts held{};
  for (const ReportedPlayer& player : report.players)
    for (int s = 0; s < data::kStockCount; ++s) held[s] += ValueOf(player.holdings[s]);
  return held;
}

std::string HeldLineWrong(const BoardReport& report, const StockCounts& players) {
  for (int s = 0; s < data::kStockCount; ++s)
    if (report.sharesHeld[s] != players[s])
      return "its held line says " + CountText(report.sharesHeld[s]) + " of " + StockWords(s) +
             ", its players hold " + CountText(players[s]);
  return "";
}

std::string AboveCaps(const BoardReport& report, const StockCounts& caps,
                      const std::vector<StockEvent>& events) {
  StockCounts one;
  one.fill(1);
  const StockCounts factor = InTodaysShares(one, report.appliedDay, events, false);
  const auto more = [&](int s) {
    return ", more than the " + CountText(caps[s] / factor[s]) + " the board may trade on";
  };
  for (int s = 0; s < data::kStockCount; ++s) {
    for (std::size_t i = 0; i < report.players.size(); ++i) {
      const double held = ValueOf(report.players[i].holdings[s]);
      if (held * factor[s] > caps[s])
        return PlayerWords(i, report.players[i]) + " holds " + CountText(held) + " of " +
               StockWords(s) + more(s);
    }
    if (report.sharesHeld[s] * factor[s] > caps[s])
      return "its players hold " + CountText(report.sharesHeld[s]) + " of " + StockWords(s) +
             more(s);
    if (report.sharesIssued[s] * factor[s] > caps[s])
      return "it trades on " + CountText(report.sharesIssued[s]) + " of " + StockWords(s) +
             more(s);
  }
  return "";
}

}  // namespace

namespace {

// Digits as a sysop writes them up to 10^16; past that, with an exponent.
template <class Real>
std::string Shortest(Real value) {
  char text[64];
  const auto format = std::abs(value) < Real(1e16) ? std::chars_format::fixed
                                                   : std::chars_format::general;
  const auto end = std::to_chars(text, text + sizeof text, value, format).ptr;
  return std::string(text, end);
}

}  // namespace

std::string CountText(double value) { return Shortest(value); }
std::string CountText(float value) { return Shortest(value); }

StockCounts InTodaysShares(const StockCounts& counts, std::int64_t applied_day,
                           const std::vector<StockEvent>& events, bool folds_wipe) {
  StockCounts today = counts;
  for (const StockEvent& event : events) {
    if (event.leagueDay <= applied_day) continue;
    double& count = today[event.stock - 1];
    if (event.kind == EventKind::kSplit) {
      count *= 2;
    } else if (folds_wipe) {
      count = 0;
    }
  }
  return today;
}

StockCounts HeldToday(const BoardReport* report, const std::vector<StockEvent>& events) {
  if (!report || report->appliedSequence == 0) return {};  // not yet in the league's market
  const StockCounts players = PlayersHold(*report);
  StockCounts held{};
  for (int s = 0; s < data::kStockCount; ++s) held[s] = std::max(report->sharesHeld[s], players[s]);
  return InTodaysShares(held, report->appliedDay, events, true);
}

StockCounts IssuedToday(const BoardReport* report, const std::vector<StockEvent>& events) {
  if (!report || report->appliedSequence == 0) return {};
  return InTodaysShares(report->sharesIssued, report->appliedDay, events, false);
}

StockCounts TradingCaps(const std::vector<StockCounts>& allotments, const BoardReport* last,
                        const std::vector<StockEvent>& events) {
  StockCounts caps = IssuedToday(last, events);
  for (const StockCounts& allotment : allotments)
    for (int s = 0; s < data::kStockCount; ++s) caps[s] = std::max(caps[s], allotment[s]);
  return caps;
}

std::string ClaimRefusal(const BoardReport& report, const StockCounts& caps,
                         const std::vector<StockEvent>& events) {
  std::string why = DuplicateName(report);
  if (why.empty()) why = OutOfGameBounds(report);
  if (why.empty()) why = HeldLineWrong(report, PlayersHold(report));
  // Before its first market packet the board's holdings are its own
  // market's, which the league does not count.
  if (why.empty() && report.appliedSequence > 0) why = AboveCaps(report, caps, events);
  return why;
}

double WealthBound(const ClaimBounds& bounds, const data::DayFile& league_day) {
  if (bounds.maxWealth > 0) return bounds.maxWealth;
  return kWealthTimesStartingCash * ValueOf(league_day.startingCash);
}

bool BeyondWealthBound(const ReportedPlayer& player, double bound, std::string* why) {
  const double cash = ValueOf(player.cash);
  std::string what;
  if (cash > bound) {
    what = "cash " + CountText(cash);
  } else if (player.netWorth > bound) {
    what = "a net worth of " + CountText(player.netWorth);
  } else {
    return false;
  }
  if (why) *why = what;
  return true;
}

}  // namespace league
