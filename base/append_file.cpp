// Appending with O_APPEND (see append_file.h).
#include "base/append_file.h"

#include <fcntl.h>

namespace base {

int OpenForAppend(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
}

}  // namespace base
