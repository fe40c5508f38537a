// A data file's status and the file clock, from the kernel (see
// file_stamp.h).
#include "data/file_stamp.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace data {

#ifndef BTRFS_SUPER_MAGIC
#define BTRFS_SUPER_MAGIC 0x9123683E
#endif
#ifndef XFS_SUPER_MAGIC
#define XFS_SUPER_MAGIC 0x58465342
#endif

// The status and the clock come straight from the kernel: a clock changer
// preloaded into the program (faketime, as the tests use) moves the times
// of the library calls, each in its own way.
std::optional<SeenFile::Stamp> StampOf(const std::string& path, FileSystem& files) {
#ifdef SYS_statx
  struct statx status {};
  if (files.Statx(path, &status) != 0) return std::nullopt;
  constexpr unsigned kWanted = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
  if ((status.stx_mask & kWanted) != kWanted || !S_ISREG(status.stx_mode)) return std::nullopt;
  SeenFile::Stamp s;
  s.device = (std::uint64_t{status.stx_dev_major} << 32) | status.stx_dev_minor;
  s.inode = status.stx_ino;
  s.size = status.stx_size;
  s.mtime_sec = status.stx_mtime.tv_sec;
  s.mtime_nsec = status.stx_mtime.tv_nsec;
  s.ctime_sec = status.stx_ctime.tv_sec;
  s.ctime_nsec = status.stx_ctime.tv_nsec;
  return s;
#else
  (void)path;
  (void)files;
  return std::nullopt;
#endif
}

// The clock the kernel stamps files with; 0 when it cannot be read.
std::int64_t ModifiedNanos(const struct stat& status) {
  return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

std::int64_t FileClockNanos() {
  struct timespec now {};
  // Through the C library, which reads this clock without a system call
  // (the vDSO); the raw call cost one at every look at a file. A 32-bit
  // build has a 64-bit time_t (_TIME_BITS=64), and the library then asks
  // for the 64-bit clock.
  static_assert(sizeof(now.tv_sec) == 8);
  if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return 0;
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// File systems known to stamp changes from the local clock to the
// nanosecond.
bool KeepsFineTimes(const std::string& path, FileSystem& files) {
  struct statfs kind {};
  if (files.Statfs(path, &kind) != 0) return false;
  switch (static_cast<unsigned long>(kind.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case TMPFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace data
