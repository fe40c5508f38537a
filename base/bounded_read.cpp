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
ReadRefusal Judge(const struct stat& status, std::size_t max_bytes, bool size_judged,
                  BoundedRead& result) {
  result.mode = status.st_mode;
  result.size = static_cast<std::uintmax_t>(status.st_size);
  if (!S_ISREG(status.st_mode)) return ReadRefusal::kNotPlainFile;
  if (size_judged && result.size > max_bytes) return ReadRefusal::kTooLarge;
  return ReadRefusal::kNone;
}

BoundedRead Refused(BoundedRead result, ReadRefusal refusal, int error = 0,
                    bool keep_content = false) {
  if (!keep_content) result.content.clear();
  result.refusal = refusal;
  result.error = error;
  return result;
}

// The file open as `fd`, read to its end or refused; the caller closes it.
BoundedRead ReadOpen(int fd, std::size_t max_bytes, const ReadOptions& options,
                     ReadCalls& calls) {
  BoundedRead result;
  struct stat status;
  if (calls.Fstat(fd, &status) != 0)
    return Refused(std::move(result), ReadRefusal::kCannotStat, errno);
  if (const ReadRefusal refusal = Judge(status, max_bytes, !options.keepHead, result);
      refusal != ReadRefusal::kNone)
    return Refused(std::move(result), refusal);
  char buffer[8192];
  for (;;) {
    const ssize_t n = calls.Read(fd, buffer, sizeof buffer);
    if (n > 0) {
      result.content.append(buffer, static_cast<std::size_t>(n));
      if (result.content.size() > max_bytes) {
        result.content.resize(max_bytes + 1);
        return Refused(std::move(result), ReadRefusal::kGrewTooLarge, 0, options.keepHead);
      }
    } else if (n == 0) {
      return result;
    } else if (errno != EINTR) {
      return Refused(std::move(result), ReadRefusal::kCannotRead, errno, options.keepHead);
    }
  }
}

class SystemCalls final : public ReadCalls {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override {
    return ::open(path.c_str(), flags, mode);
  }
  int Fstat(int fd, struct stat* status) override { return ::fstat(fd, status); }
  ssize_t Read(int fd, char* buffer, std::size_t size) override { return ::read(fd, buffer, size); }
  int Close(int fd) override { return ::close(fd); }
  int Stat(const std::string& path, struct stat* status) override {
    return ::stat(path.c_str(), status);
  }
};

}  // namespace

ReadCalls& SystemReadCalls() {
  static SystemCalls real;
  return real;
}

BoundedRead ReadBounded(const std::string& path, std::size_t max_bytes, ReadCalls& calls) {
  return ReadBounded(path, max_bytes, ReadOptions{}, calls);
}

BoundedRead ReadBounded(const std::string& path, std::size_t max_bytes,
                        const ReadOptions& options, ReadCalls& calls) {
  // Not blocking: a named pipe must be refused, not waited on.
  const int fd = calls.Open(path,
                            O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                                (options.followLinks ? 0 : O_NOFOLLOW),
                            0);
  if (fd < 0) {
    const int error = errno;
    // Windows opens no folder as a file (EACCES), where POSIX opens it and
    // fstat tells: a folder is refused as no plain file on both.
    struct stat status;
    BoundedRead folder;
    if (error == EACCES && calls.Stat(path, &status) == 0 && S_ISDIR(status.st_mode))
      return Refused(std::move(folder), Judge(status, max_bytes, true, folder));
    return Refused(BoundedRead{}, ReadRefusal::kCannotOpen, error);
  }
  // Closed here, not by a destructor: a test's seam may stop the program
  // at the close, as a kill would, by throwing.
  BoundedRead result = ReadOpen(fd, max_bytes, options, calls);
  calls.Close(fd);  // read only: nothing a failed close could lose
  return result;
}

BoundedRead CheckBounded(const std::string& path, std::size_t max_bytes, ReadCalls& calls) {
  BoundedRead result;
  struct stat status;
  if (calls.Stat(path, &status) != 0) return result;
  result.refusal = Judge(status, max_bytes, true, result);
  return result;
}

}  // namespace base
