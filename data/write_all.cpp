// Whole writes through the seam.
#include "data/write_all.h"

#include <cerrno>
#include <cstddef>

namespace data {

// An error after a short write leaves the earlier bytes written, and the caller isn't told how
// many.
int WriteAll(FileSystem& fs, int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = fs.Write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A zero count carries no errno of its own, and retrying could loop forever.
    if (n == 0) return ENOSPC;
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int PWriteAll(FileSystem& fs, int fd, std::string_view content, off_t offset) {
  while (!content.empty()) {
    const ssize_t n = fs.PWrite(fd, content.data(), content.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    content.remove_prefix(static_cast<std::size_t>(n));
    // Moves in step with the view: if 3 of 10 bytes are taken at 100, the other 7 go to 103.
    offset += n;
  }
  return 0;
}

}  // namespace data
