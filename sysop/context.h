// What the tool hands every command.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "data/file_system.h"
#include "game/clock.h"
#include "game/random_source.h"

namespace sysop {

// What every command gets: where to write, today's date, where the
// default world is, and where a market day it runs takes its seed.
struct Context {
  std::ostream& out;
  std::ostream& err;
  game::Clock& clock;
  std::vector<std::string> world_dirs;  // tried in order by `new`
  // Where the tool was started: a folder named on the command line is
  // taken from there, not from the game folder (RunTool sets it).
  std::string start_dir = {};
  // The seed of a market day the tool runs (market-day, league day): a
  // nightly job's runs fall at the same minute, so not the time of day.
  std::function<std::uint32_t()> timed_seed = game::SystemSeed;
  // Every file call of the league's commands goes through this (tests stop
  // or fail any one of them).
  data::FileSystem* files = &data::SystemFileSystem();
};

}  // namespace sysop
