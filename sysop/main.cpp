// tradewyn-sysop: the program around sysop::RunTool.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "game/clock.h"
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
  std::string self(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
  if (n > 0 && *TRADEWYN_WORLD_FROM_PROGRAM) {
    self.resize(static_cast<std::size_t>(n));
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
