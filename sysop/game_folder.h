// The game folder as the tool sees it: a game context with nobody calling,
// and the tables loaded and ranked the way a call loads and ranks them. The
// tool works in the folder (it changes into it at start), so every file
// goes by its bare name, as in the game. Changes: sysop/data_access.h.
#pragma once

#include <stdexcept>
#include <string>

#include "data/tables.h"
#include "game/clock.h"
#include "game/game.h"
#include "game/random_source.h"
#include "sysop/context.h"
#include "sysop/quiet_door.h"

namespace sysop {

// A failure the tool reports and ends on: what() says what went wrong and
// what to do.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Goes into the game folder for as long as it lives, then back to where
// the tool started. An empty `dir` stays in the working directory.
class InFolder {
 public:
  explicit InFolder(const std::string& dir);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  int start_ = -1;
  std::string start_path_;
};

// Makes `folder` and the folders above it when missing (an empty one is
// the working directory) and returns it as the sysop is shown it: absolute.
// Throws ToolError naming the folder that cannot be made.
std::string PrepareFolder(const std::string& folder);

// The world installed with the game (the first of context.world_dirs that
// holds a stock.dat), which new games and leagues start from unless the
// sysop names another. Throws ToolError when none is there.
std::string DefaultWorld(const Context& context);

// A game context with nobody calling: the tables, the system clock, the
// game's random source.
struct Session {
  explicit Session(game::Clock& clock, data::FileSystem& fs = data::SystemFileSystem())
      : game(door, clock, random) {
    game.fileSystem = &fs;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  QuietDoor door;
  game::GameRandom random;
  game::Game game;
};

// Reads stock.dat, dayfile.dat and trduser.dat as a call's start does and
// works out every player's net worth. Throws data::FileError.
void LoadTables(game::Game& game);

// Ranks the players by net worth, richest first, as every logon does.
void RankPlayers(game::Game& game);

}  // namespace sysop
