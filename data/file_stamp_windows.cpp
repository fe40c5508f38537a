// On Windows no status vouches for a data file (see file_stamp.h): the
// times a Windows file system keeps are not known to follow every change
// at once, so the seam gives none and every read reads the file again.
#include "data/file_stamp.h"

#include <windows.h>

namespace data {

std::optional<SeenFile::Stamp> StampOf(const std::string& path, FileSystem& files) {
  struct statx status {};
  files.Statx(path, &status);
  return std::nullopt;
}

std::int64_t FileClockNanos() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::int64_t ticks = (std::int64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  return (ticks - 116444736000000000) * 100;  // from 1601 in 100 ns to 1970 in ns
}

std::int64_t ModifiedNanos(const struct stat& status) {
  return static_cast<std::int64_t>(status.st_mtime) * 1'000'000'000;
}

bool KeepsFineTimes(const std::string&, FileSystem&) { return false; }

}  // namespace data
