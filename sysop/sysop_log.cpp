// One appended line per change the tool makes.
#include "sysop/sysop_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <ostream>

#include "base/text.h"

namespace sysop {
namespace {

std::string Stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

}  // namespace

void LogEvent(const std::string& event, std::ostream& trouble) {
  std::string line = Stamp() + " node 0 pid " + std::to_string(::getpid()) + ": sysop ";
  for (const char c : base::Cp437ToUtf8(event)) {
    const auto byte = static_cast<unsigned char>(c);
    line += (byte < 0x20 || byte == 0x7F) ? '?' : c;
  }
  line += '\n';
  const int fd = ::open("twy.log", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  bool written = fd >= 0;
  int error = errno;
  if (written) {
    const ssize_t n = ::write(fd, line.data(), line.size());
    error = errno;
    written = n == static_cast<ssize_t>(line.size());
    ::close(fd);
  }
  if (!written)
    trouble << "tradewyn-sysop: twy.log: cannot add the line (" << std::strerror(error)
            << "); the change itself is made\n";
}

}  // namespace sysop
