// Whether a name is taken, through the seam.
#include <sys/stat.h>

#include "data/file_system.h"

namespace data {

bool Exists(const std::string& path, FileSystem& fs) {
  struct stat status {};
  return fs.Lstat(path, &status) == 0;
}

}  // namespace data
