// check: is this a game the game can load, and what in it is off.
#pragma once

#include <string>
#include <vector>

namespace sysop {

struct Problem {
  bool stops_game;   // the game would not load the files
  std::string text;  // "FILE line N: what is wrong; expected ..."
};

// Checks the game folder it runs in: the four data files as the game reads
// them, what their fields hold, the books (shares held against holdings),
// twy.ini as the game reads it, and whether the folder can be written.
std::vector<Problem> CheckFolder();

}  // namespace sysop
