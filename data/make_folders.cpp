// A folder and those above it, through the seam: the same on every system
// the seam has a side for.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/path_text.h"
#include "data/file_system.h"

namespace data {

int MakeFolders(FileSystem& fs, const std::string& path) {
  struct stat status;
  if (path.empty() || fs.Stat(path, &status) == 0) {
    if (!path.empty() && !S_ISDIR(status.st_mode)) return ENOTDIR;
    return 0;
  }
  std::string above = path;
  while (above.size() > 1 && base::IsPathSeparator(above.back())) above.pop_back();
  const auto slash = base::LastPathSeparator(above);
  if (slash != std::string::npos && slash > 0)
    if (const int error = MakeFolders(fs, above.substr(0, slash))) return error;
  if (fs.Mkdir(above, 0777) == 0 || errno == EEXIST) {
    if (fs.Stat(above, &status) != 0) return errno;
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  }
  return errno;
}

}  // namespace data
