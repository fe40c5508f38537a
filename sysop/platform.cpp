// The program's path from /proc and the user (see platform.h).
#include "sysop/platform.h"

#include <unistd.h>

namespace sysop {

std::string ProgramPath() {
  std::string self(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0) return {};
  self.resize(static_cast<std::size_t>(n));
  return self;
}

bool RunsAsRoot() { return ::geteuid() == 0; }

}  // namespace sysop
