// Bounded reads: a file that never ends is refused, not read until memory
// runs out.
#include "data/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "data/file_error.h"

namespace data {
namespace {

[[noreturn]] void ThrowReadFailure(const std::string& path, int error) {
  if (error == ENOENT || error == ENOTDIR)
    throw FileError(FileProblem::kMissing, path + ": not found; the game's data files must be "
                                                  "installed in its folder");
  if (error == EACCES || error == EPERM)
    throw FileError(FileProblem::kNoPermission, path + ": permission denied; the game must be "
                                                       "allowed to read its data files");
  throw FileError(FileProblem::kBadContent, path + ": cannot be read: " + std::strerror(error));
}

[[noreturn]] void ThrowDamaged(const std::string& path, const std::string& what) {
  throw FileError(FileProblem::kBadContent,
                  path + ": " + what + "; the file is damaged - restore it from a backup");
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

std::string SizeText(std::size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
    return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// A file that is no plain file could never end (a pipe, /dev/zero), and one
// beyond the bound would be read until memory runs out.
void CheckStatus(const std::string& path, const struct stat& status, std::size_t max_bytes) {
  if (!S_ISREG(status.st_mode))
    ThrowDamaged(path, std::string("is ") + KindOf(status.st_mode) + ", not a plain file");
  if (static_cast<std::uintmax_t>(status.st_size) > max_bytes)
    ThrowDamaged(path, "is " + std::to_string(status.st_size) +
                           " bytes, larger than the game's files can be (at most " +
                           SizeText(max_bytes) + ")");
}

}  // namespace

std::string ReadBoundedFile(const std::string& path, std::size_t max_bytes) {
  // Not blocking: a named pipe must be refused, not waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) ThrowReadFailure(path, errno);
  struct CloseAtEnd {
    int fd;
    ~CloseAtEnd() { close(fd); }
  } closer{fd};
  struct stat status;
  if (fstat(fd, &status) != 0) ThrowReadFailure(path, errno);
  CheckStatus(path, status, max_bytes);
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      content.append(buffer, static_cast<std::size_t>(n));
      // The file grew while it was read.
      if (content.size() > max_bytes)
        ThrowDamaged(path, "is larger than the game's files can be (at most " +
                                 SizeText(max_bytes) + ")");
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ThrowReadFailure(path, errno);
    }
  }
  return content;
}

void CheckBoundedFile(const std::string& path, std::size_t max_bytes) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return;
  CheckStatus(path, status, max_bytes);
}

}  // namespace data
