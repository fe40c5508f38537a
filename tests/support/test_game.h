// A game context for tests: scripted door, fixed clock, scripted draws, and
// a small market to start from.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "tests/support/scripted_door.h"

namespace testing_support {

class FixedClock final : public game::Clock {
 public:
  std::string date = "01-05-2027";
  int seconds = 36000;
  std::string TodayDateText() override { return date; }
  int SecondsSinceMidnight() override { return seconds; }
};

// Returns the draws given, in order; 0.5 once they run out. Records seeds.
class ScriptedRandom final : public game::RandomSource {
 public:
  std::vector<double> draws;
  std::size_t used = 0;
  std::vector<std::uint32_t> seeds;
  double Next() override { return used < draws.size() ? draws[used++] : (++used, 0.5); }
  void Seed(std::uint32_t seed) override { seeds.push_back(seed); }
};

// Stock s is "Company s" with code "Cnn" (two digits), 10000 issued,
// none held, every price field "10".
data::StockTable SimpleStocks();

// A player row with the given name and cash and no holdings.
data::Player SimplePlayer(const std::string& name, const std::string& cash);

struct TestGame {
  explicit TestGame(std::vector<std::string> answers = {}) : door(std::move(answers)) {
    game.stocks = SimpleStocks();
    game.day.startingCash = "5000";
    game.tablesInFiles = false;
    door.state.FilePrefix = "twy.";
    door.DoorOpen();
  }
  // Tests that set game.tablesInFiles work on the files of the current
  // folder, as a call does.
  // Adds a player row and makes it the caller.
  data::Player& AddCaller(const std::string& name, const std::string& cash) {
    game.players.rows.push_back(SimplePlayer(name, cash));
    game.players.playerCount = static_cast<int>(game.players.rows.size());
    game.callerRow = game.players.playerCount;
    game.callerName = name;
    return game.players.rows.back();
  }
  ScriptedDoor door;
  FixedClock clock;
  ScriptedRandom random;
  game::Game game{door, clock, random};
};

}  // namespace testing_support
