// The names a run of `web` gives the folders it leaves beside the site
// while it swaps one for the other, alike on every system.
#pragma once

#include <string>

namespace sysop {

// Six random letters or digits, to keep two runs' side folders apart.
std::string RandomPart();

// ".NAME.new-" or ".NAME.old-": what a run leaves beside the site when it
// is stopped on its way, before its random part.
std::string SideName(const std::string& name, const char* kind);

// Whether `entry` is a side folder of the site `name`, of either kind.
bool IsSideName(const std::string& entry, const std::string& name);

}  // namespace sysop
