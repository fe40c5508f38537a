// tradewyn-sysop: the program around sysop::RunTool.
#include <iostream>
#include <string>
#include <vector>

#include "game/clock.h"
#include "sysop/platform.h"
#include "sysop/tool.h"

#ifndef TRADEWYN_WORLD_FROM_PROGRAM
#define TRADEWYN_WORLD_FROM_PROGRAM ""
#endif
#ifndef TRADEWYN_WORLD_DIR
#define TRADEWYN_WORLD_DIR ""
#endif

namespace {

// The default world: beside the installed program first (an installed tree
// may have moved), then where it was installed.
std::vector<std::string> WorldDirs() {
  std::vector<std::string> dirs;
  const std::string self = sysop::ProgramPath();
  if (!self.empty() && *TRADEWYN_WORLD_FROM_PROGRAM) {
    dirs.push_back(self.substr(0, self.rfind('/') + 1) + TRADEWYN_WORLD_FROM_PROGRAM);
  }
  if (*TRADEWYN_WORLD_DIR) dirs.emplace_back(TRADEWYN_WORLD_DIR);
  return dirs;
}

}  // namespace

int main(int argc, char** argv) {
  game::SystemClock clock;
  sysop::Context context{std::cout, std::cerr, clock, WorldDirs()};
  const int status = sysop::RunTool(std::vector<std::string>(argv + 1, argv + argc), context);
  std::cout.flush();
  return status;
}
