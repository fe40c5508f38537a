// The calculator's stack, its commands and its one recovery from errors.
#include "trading/rpn_calculator.h"

#include <cmath>
#include <limits>
#include <string>

#include "data/number_text.h"
#include "game/cp437.h"
#include "game/format_amount.h"
#include "game/game.h"

namespace trading {

namespace {

constexpr float kLimit = 100000.0f;     // entries, sums and products above it are errors
constexpr float kSmallestQuotient = 0.01f;

struct Stack {
  float x = 0, y = 0, z = 0, t = 0;

  void Lift() {
    t = z;
    z = y;
    y = x;
  }
  void Drop() {
    y = z;
    z = t;
  }
};

class Calculator {
 public:
  explicit Calculator(game::Game& game) : game_(game) {}

  void Act(const std::string& entry);

 private:
  void Display() { game_.PrintLine(game::Cp437(" │►") + game::FormatAmount(data::NumberText(s_.x))); }
  void Clear() {
    s_ = Stack{};
    Display();
  }
  void Error() {
    game_.PrintLine(game::Cp437(" │► ERROR - CLEARED ◄◄"));
    Clear();
  }
  // X := result, then drop. Sums and products have the upper limit; a result
  // beyond single precision is an error for every operation, so the stack
  // never holds an infinity or NaN.
  void Binary(float result, bool limited) {
    s_.x = result;
    s_.Drop();
    if ((limited && s_.x > kLimit) || !std::isfinite(s_.x)) {
      Error();
    } else {
      Display();
    }
  }
  void Divide();
  void EnterNumber(const std::string& entry);

  game::Game& game_;
  Stack s_;
};

void Calculator::Divide() {
  if (s_.x == 0) {
    game_.PrintLine(game::Cp437(" │► ERROR - CLEARED"));
    Clear();
    return;
  }
  float quotient = s_.y / s_.x;
  // Every negative quotient is below the threshold too, -inf included.
  Binary(quotient < kSmallestQuotient ? 0.0f : quotient, false);
}

void Calculator::EnterNumber(const std::string& entry) {
  for (char c : entry) {
    if (c < '0' || c > '9') {
      Error();
      return;
    }
  }
  s_.Lift();
  // Too many digits for a single-precision real reads as infinity, which is
  // above the limit as well.
  s_.x = data::SingleValueOf(entry);
  if (s_.x > kLimit) {
    Error();
  } else {
    Display();
  }
}

void Calculator::Act(const std::string& entry) {
  if (entry.empty()) {
    s_.Lift();
    Display();
  } else if (entry == "+") {
    Binary(s_.y + s_.x, true);
  } else if (entry == "-") {
    Binary(s_.y - s_.x, false);
  } else if (entry == "*") {
    Binary(s_.y * s_.x, true);
  } else if (entry == "/") {
    Divide();
  } else if (entry == "E" || entry == "e") {
    s_.x = s_.y;
    s_.y = s_.z;
    s_.z = s_.t;
    Display();
  } else if (entry == "C" || entry == "c") {
    Clear();
  } else {
    EnterNumber(entry);
  }
}

void ShowBanner(game::Game& game) {
  game.ClearScreen();
  game.PrintLine(game::Cp437("╒") + game::Repeat("═", 23) + game::Cp437("╕"));
  game.PrintLine(game::Cp437("│Functions available... │"));
  game.PrintLine(game::Cp437("│     + - / * C E Q     │"));
  game.PrintLine(game::Cp437("╘") + game::Repeat("═", 23) + game::Cp437("╛"));
  game.PrintLine();
  game.PrintLine(game::Cp437(" ╒") + game::Repeat("═", 20) + game::Cp437("╕"));
}

}  // namespace

void RpnCalculator(game::Game& game) {
  Calculator calculator(game);
  ShowBanner(game);
  for (;;) {
    std::string entry = game.Input(game::Cp437(" │►"));
    if (entry == "Q" || entry == "q") break;
    calculator.Act(entry);
  }
  game.PrintLine(game::Cp437(" ╘") + game::Repeat("═", 20) + game::Cp437("╛"));
  game.PrintLine("End of Calculator Mode.");
  game.Input("Press ENTER to return...");
}

}  // namespace trading
