// The host's check of a report at the edges of its rules, on small
// reports built here rather than through a league folder.
#include "league/report_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

league::ReportedPlayer Player(const char* name, const char* cash, float net_worth) {
  league::ReportedPlayer player;
  player.playerName = name;
  player.cash = cash;
  player.holdings.fill("0");
  player.netWorth = net_worth;
  return player;
}

// Nothing in the game goes below 0, and 0 itself is a player's right:
// cash and net worth of 0 pass, a cent below is refused.
TEST(ReportCheck, CashAndNetWorthOfZeroPassAndACentBelowIsRefused) {
  const struct {
    league::ReportedPlayer player;
    const char* says;  // empty: passes
  } cases[] = {
      {Player("Broke", "0", 0), ""},
      {Player("Cash Below", "-.01", 0), "player 1 (Cash Below) has -0.01 in cash, below 0"},
      {Player("Worth Below", "0", -0.01f), "player 1 (Worth Below) has a net worth of -0.01"},
  };
  for (const auto& c : cases) {
    league::BoardReport report;
    report.players = {c.player};
    const std::string why = league::ClaimRefusal(report, {}, {});
    if (*c.says == '\0') {
      EXPECT_EQ(why, "") << c.player.playerName;
    } else {
      EXPECT_TRUE(why.starts_with(c.says)) << why;
    }
  }
}

// Counts in a refusal read as a sysop writes them up to 10^16, with an
// exponent from there on.
TEST(ReportCheck, CountsShowInDigitsBelowTenToTheSixteen) {
  const std::pair<double, const char*> cases[] = {
      {9999999999999998.0, "9999999999999998"},
      {1e16, "1e+16"},
      {-1e16, "-1e+16"},
      {5000.5, "5000.5"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(league::CountText(value), text) << text;
  EXPECT_EQ(league::CountText(1e16f), "1e+16");
}

}  // namespace
