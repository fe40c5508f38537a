// A file opened for appending by several programs at once.
#pragma once

#include <string>

namespace base {

// Opens `path` for appending, made when missing, kept from programs this
// one starts: every write of a whole line lands at the file's end in one
// piece, whatever other writers do. The descriptor, or -1 with errno set.
int OpenForAppend(const std::string& path);

}  // namespace base
