// What `web` names alike on every system: the mark that lists the files of
// a site it made, and the folders it leaves beside the site while it swaps
// one for the other.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "sysop/web.h"

namespace sysop {

// The longest mark a site of ours may hold.
inline constexpr std::size_t kMaxMarkBytes = 64 * 1024;

// The mark's text: its heading, then the site's file names a line each.
std::string MarkText(const std::vector<SiteFile>& files);

// Adds the names a mark's `text` lists to `listed`; false when it is no
// mark of plain names that this tool writes (a name holding any of
// `separators`, empty, "." or "..").
bool ParseMark(const std::string& text, const char* separators, std::set<std::string>& listed);

// Six random letters or digits, to keep two runs' side folders apart.
std::string RandomPart();

// ".NAME.new-" or ".NAME.old-": what a run leaves beside the site when it
// is stopped on its way, before its random part.
std::string SideName(const std::string& name, const char* kind);

// Whether `entry` is a side folder of the site `name`, of either kind.
bool IsSideName(const std::string& entry, const std::string& name);

}  // namespace sysop
