// Paid advice: main-menu item 5. A short call to the broker, then, for a
// caller with at least $50, the stock to watch and a $50 fee.
#pragma once

#include <chrono>

namespace game {
struct Game;
}

namespace trading {

// How long each ring of the broker's telephone lasts on the caller's screen.
inline constexpr std::chrono::milliseconds kRingWait{150};

// The call animation: a dialling line, one to five rings drawn from
// game.random, each followed by `ring_wait`, and the greeting.
void DialBroker(game::Game& game, std::chrono::milliseconds ring_wait);

// The advice with the rings at kRingWait; the second form lets tests (or a
// faster board) choose the wait, zero included.
void FinancialAdvice(game::Game& game);
void FinancialAdvice(game::Game& game, std::chrono::milliseconds ring_wait);

}  // namespace trading
