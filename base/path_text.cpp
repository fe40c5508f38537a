// Paths on POSIX: '/' alone (see path_text.h).
#include "base/path_text.h"

namespace base {

bool IsPathSeparator(char c) { return c == '/'; }

std::size_t LastPathSeparator(std::string_view path) { return path.rfind('/'); }

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace base
