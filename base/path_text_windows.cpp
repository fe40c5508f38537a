// Paths on Windows: '/' or '\', and a drive before them (see path_text.h).
#include "base/path_text.h"

namespace base {

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::size_t LastPathSeparator(std::string_view path) { return path.find_last_of("/\\"); }

std::string FolderOf(const std::string& path) {
  const bool drive = path.size() >= 2 && path[1] == ':';
  const auto slash = LastPathSeparator(path);
  if (slash == std::string::npos) return drive ? path.substr(0, 2) + "." : ".";
  if (slash == 0 || (drive && slash == 2)) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

}  // namespace base
