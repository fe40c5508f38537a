// A file that is its owner's only, in the words of the system it is on:
// what lets others use it, and the command that makes it the owner's
// again. On POSIX that is the mode's group and other bits; on Windows the
// file seam reports those bits from the file's access list (a DACL that
// lets anyone but the user, SYSTEM and the Administrators in), and a mode
// without them, given to Open or Fchmod, is a protected access list of
// the user and SYSTEM alone.
#pragma once

#include <sys/types.h>

#include <string>

namespace data {

// What lets others use a file whose status gave `mode`, for a message:
// "group or others (mode 0644)".
std::string OpenToOthersText(mode_t mode);

// The command a sysop runs to make the file at `path` its owner's only:
// "chmod 600 PATH".
std::string OwnerOnlyCommand(const std::string& path);

}  // namespace data
