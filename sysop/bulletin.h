// The board bulletin: the top investors and the day's news, for the board to
// show beside other doors' scores.
#pragma once

#include <string>
#include <vector>

#include "game/game.h"

namespace sysop {

enum class BulletinForm { kAnsi, kAscii };

inline constexpr int kBulletinInvestors = 10;

// The bulletin of ranked tables. kAnsi: code page 437 with colour codes and
// CR LF line ends, as callers' terminals take it; kAscii: plain 7-bit text
// with LF line ends, for the web or a text viewer. Every line fits 79
// columns.
std::string BulletinText(game::Game& game, BulletinForm form);

// One line of a league's standings: a player and the board they play on.
struct StandingsRow {
  std::string playerName;  // CP437, as the packets carry it
  std::string boardName;
  float netWorth = 0;
};

// A board the standings lack or show from an older report, and why.
struct StandingsNote {
  std::string boardName;  // CP437
  std::string why;
};

// The league's top investors (with their boards) as of `as_of` (a line
// such as "As of league day 5, the market of 01-07-2027"; none when
// empty), each board standing apart and why, and the day's news, in the
// bulletin's two forms; `game` holds the day file of the market shown.
std::string StandingsText(game::Game& game, const std::string& league, const std::string& as_of,
                          const std::vector<StandingsRow>& rows,
                          const std::vector<StandingsNote>& notes, BulletinForm form);

// The form the standings commands are asked for: --ansi (the default) or
// --ascii, the last one given. Throws UsageError for any other option.
BulletinForm StandingsFormOf(const std::vector<std::string>& args);

}  // namespace sysop
