// Telling a data file unchanged from its status (see seen_file.h).
#include "data/seen_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <utility>

#include "data/data_files.h"

namespace data {
namespace {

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
std::int64_t FileClockNanos() {
  struct timespec now {};
  // A 32-bit machine built with a 64-bit time_t (armhf) must ask for the
  // 64-bit clock: the old call fills only half of this timespec.
#if defined(SYS_clock_gettime64)
  static_assert(sizeof(now.tv_sec) == 8);
  if (syscall(SYS_clock_gettime64, CLOCK_REALTIME_COARSE, &now) != 0) return 0;
#else
  static_assert(sizeof(now.tv_sec) == sizeof(long));
  if (syscall(SYS_clock_gettime, CLOCK_REALTIME_COARSE, &now) != 0) return 0;
#endif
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

std::int64_t ChangeNanos(const SeenFile::Stamp& s) {
  return s.ctime_sec * 1'000'000'000 + s.ctime_nsec;
}

}  // namespace

SeenFile SeenFile::Read(const std::string& path, FileSystem& fs) {
  SeenFile seen;
  seen.read_start_ns_ = FileClockNanos();
  const std::optional<Stamp> before = StampOf(path, fs);
  seen.bytes_ = ReadDataFileBytes(path, fs);
  const std::optional<Stamp> after = StampOf(path, fs);
  if (before && after && Vouches(*before, *after, seen.read_start_ns_) && KeepsFineTimes(path, fs))
    seen.stamp_ = before;
  return seen;
}

bool SeenFile::Vouches(const Stamp& before, const Stamp& after, std::int64_t read_start_ns) {
  // An inode with 128-byte records (ext3) keeps whole seconds only: no
  // nanoseconds at all is taken for that. A change in the tick the reading
  // began in could be followed by another with the same times.
  return before == after && before.ctime_nsec != 0 && ChangeNanos(before) < read_start_ns;
}

SeenFile SeenFile::Written(std::string bytes) {
  SeenFile seen;
  seen.bytes_ = std::move(bytes);
  return seen;
}

std::int64_t MarkTime() {
  const std::int64_t now = FileClockNanos();
  return now > 0 ? now - 1 : 0;
}

SeenFile SeenFile::Written(std::string bytes, const std::string& path, FileSystem& fs,
                           std::int64_t mark) {
  SeenFile seen = Written(std::move(bytes));
  if (mark <= 0) return seen;
  const std::optional<Stamp> stamp = StampOf(path, fs);
  // A time cut to whole seconds or microseconds on the way is no mark.
  if (!stamp || stamp->size != seen.bytes_.size() ||
      stamp->mtime_sec * 1'000'000'000 + stamp->mtime_nsec != mark || !KeepsFineTimes(path, fs))
    return seen;
  seen.stamp_ = stamp;
  seen.read_start_ns_ = mark + 1;
  return seen;
}

bool SeenFile::Unchanged(const std::string& path, FileSystem& fs) const {
  if (!stamp_) return false;
  // A clock set back could stamp a new change with an old time.
  if (FileClockNanos() < read_start_ns_) return false;
  const std::optional<Stamp> now = StampOf(path, fs);
  return now && *now == *stamp_;
}

}  // namespace data
