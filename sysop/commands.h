// The tool's commands. Each gets its own arguments (the command's name and
// -w already taken off), works in the game folder and returns the exit
// status; a ToolError or data::FileError it throws becomes status 1.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sysop/context.h"

namespace sysop {

using Args = std::vector<std::string>;

int NewGame(const Args& args, Context& context);
int Check(const Args& args, Context& context);
int Players(const Args& args, Context& context);
int Delete(const Args& args, Context& context);
int Purge(const Args& args, Context& context);
int StartingCash(const Args& args, Context& context);
int MarketDay(const Args& args, Context& context);
int Bulletin(const Args& args, Context& context);
int League(const Args& args, Context& context);
int Web(const Args& args, Context& context);

// The seed of a market day the tool runs, from context.timed_seed. Throws
// ToolError, saying that `what` cannot run, when the system gives none.
std::uint32_t TimedSeed(Context& context, const std::string& what);

// A bad command line: what() says what was wrong; the tool adds the usage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace sysop
