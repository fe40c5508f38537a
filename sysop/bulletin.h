// The board bulletin: the top investors and the day's news, for the board to
// show beside other doors' scores.
#pragma once

#include <string>

#include "game/game.h"

namespace sysop {

enum class BulletinForm { kAnsi, kAscii };

inline constexpr int kBulletinInvestors = 10;

// The bulletin of ranked tables. kAnsi: code page 437 with colour codes and
// CR LF line ends, as callers' terminals take it; kAscii: plain 7-bit text
// with LF line ends, for the web or a text viewer. Every line fits 79
// columns.
std::string BulletinText(game::Game& game, BulletinForm form);

}  // namespace sysop
