// Bounded reads: a file that never ends is refused, not read until memory
// runs out.
#include "base/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace base {
namespace {

// A file that is no plain file could never end (a pipe, /dev/zero), and one
// beyond the bound would be read until memory runs out.
ReadRefusal Judge(const struct stat& status, std::size_t max_bytes, BoundedRead& result) {
  result.mode = status.st_mode;
  result.size = static_cast<std::uintmax_t>(status.st_size);
  if (!S_ISREG(status.st_mode)) return ReadRefusal::kNotPlainFile;
  if (result.size > max_bytes) return ReadRefusal::kTooLarge;
  return ReadRefusal::kNone;
}

BoundedRead Refused(BoundedRead result, ReadRefusal refusal, int error = 0) {
  result.content.clear();
  result.refusal = refusal;
  result.error = error;
  return result;
}

}  // namespace

BoundedRead ReadBounded(const std::string& path, std::size_t max_bytes) {
  BoundedRead result;
  // Not blocking: a named pipe must be refused, not waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Refused(std::move(result), ReadRefusal::kCannotOpen, errno);
  struct CloseAtEnd {
    int fd;
    ~CloseAtEnd() { ::close(fd); }
  } closer{fd};
  struct stat status;
  if (::fstat(fd, &status) != 0) return Refused(std::move(result), ReadRefusal::kCannotStat, errno);
  if (const ReadRefusal refusal = Judge(status, max_bytes, result); refusal != ReadRefusal::kNone)
    return Refused(std::move(result), refusal);
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      result.content.append(buffer, static_cast<std::size_t>(n));
      if (result.content.size() > max_bytes)
        return Refused(std::move(result), ReadRefusal::kGrewTooLarge);
    } else if (n == 0) {
      return result;
    } else if (errno != EINTR) {
      return Refused(std::move(result), ReadRefusal::kCannotRead, errno);
    }
  }
}

BoundedRead CheckBounded(const std::string& path, std::size_t max_bytes) {
  BoundedRead result;
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return result;
  result.refusal = Judge(status, max_bytes, result);
  return result;
}

}  // namespace base
