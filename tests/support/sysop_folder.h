// What the tool's tests share: a copy of a fixture world to work in, the
// tool run as from the command line, and the books of a folder.
#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_files.h"
#include "data/number_text.h"
#include "game/random_source.h"
#include "sysop/tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace sysop_testing {

inline std::string FixturePath(const std::string& world) {
  return std::string(TRADEWYN_SOURCE_DIR) + "/" + world;
}

// A temporary game folder holding a copy of the small fixture world,
// entered for the test; the tool runs in it at a fixed date.
struct GameFolder {
  explicit GameFolder(const std::string& world = "tests/fixtures/small") {
    dir.CopyFrom(FixturePath(world));
  }

  struct Result {
    int status;
    std::string out;
    std::string err;
  };
  Result Run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    sysop::Context context{out, err, clock, {FixturePath("world")}, {}, seed};
    const int status = sysop::RunTool(args, context);
    return {status, out.str(), err.str()};
  }

  // Replaces line `n` (1-based) of `file`, keeping CR LF line ends.
  void SetLine(const std::string& file, int n, const std::string& text) {
    std::istringstream in(dir.Read(file));
    std::string out, line;
    for (int i = 1; std::getline(in, line); ++i) out += (i == n ? text + "\r" : line) + "\n";
    dir.Write(file, out);
  }

  // Lines of the log, line ends removed.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    if (!dir.Exists("twy.log")) return lines;
    std::istringstream in(dir.Read("twy.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testing_support::TempDir dir;
  testing_support::FixedClock clock;
  // The seed of a market day the tool runs: the system's, as the tool's own.
  std::function<std::uint32_t()> seed = game::SystemSeed;
};

// Each stock's sharesHeld against the sum of the players' holdings.
inline bool BooksBalance(const data::StockTable& stocks, const data::PlayerTable& players) {
  for (int s = 0; s < data::kStockCount; ++s) {
    double held = 0;
    for (const data::Player& player : players.rows) held += data::ValueOf(player.holdings[s]);
    if (held != data::ValueOf(stocks[s].sharesHeld)) return false;
  }
  return true;
}

}  // namespace sysop_testing
