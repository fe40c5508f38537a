// tradewyn-sysop: the sysop's tool for one game folder.
#pragma once

#include <string>
#include <vector>

#include "sysop/context.h"

namespace sysop {

// Runs the tool on its arguments (without the program name): global
// options, a command and its arguments. Works in the game folder (-w DIR,
// else the working directory) and goes back to the working directory
// before it returns. Returns the exit status: 0 done, 1 failed, 2 a bad
// command line.
int RunTool(const std::vector<std::string>& args, Context& context);

}  // namespace sysop
