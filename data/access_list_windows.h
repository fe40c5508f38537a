// A Windows file's access list read as POSIX's group and other bits, and
// the owner-only list a mode without them stands for (owner_only.h).
// Windows builds only; used by the file seam's Windows side.
#pragma once

#include <sys/types.h>

#include <vector>

namespace data::windows {

// The group and other bits (S_IRWXG | S_IRWXO) that the file's access list
// gives: read, write or run by anyone but the user, SYSTEM and the
// Administrators (who may take any file anyway), or change the list
// itself. No list at all lets everyone in; a list that cannot be read
// counts as letting others read.
mode_t OthersBitsOf(void* file);

// Gives the open file (held with WRITE_DAC) a protected access list of the
// user and SYSTEM alone; 0, or -1 with errno.
int MakeOwnerOnly(void* file);

// A self-relative security descriptor of that list, for a file made anew
// (SECURITY_ATTRIBUTES' lpSecurityDescriptor); empty when it cannot be
// made.
std::vector<unsigned char> OwnerOnlyDescriptor();

}  // namespace data::windows
