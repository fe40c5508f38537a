// A file's owner-only mode, POSIX's words (see owner_only.h).
#include "data/owner_only.h"

#include <cstdio>

namespace data {

std::string OpenToOthersText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return std::string("group or others (mode ") + text + ")";
}

std::string OwnerOnlyCommand(const std::string& path) { return "chmod 600 " + path; }

}  // namespace data
