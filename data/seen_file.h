// A data file as this call last read it, and whether a look at its status
// alone can tell that it still holds those bytes.
//
// Every change of a file's content or name sets its change time (ctime) to
// the kernel's clock, which no program can set back; a file replaced by
// another is another inode. So the device, inode, size, modification time
// and change time, all to the nanosecond, tell any later change, with one
// catch: within one tick of the clock two changes get the same times. The
// status vouches for the bytes only when the file's last change lies before
// the tick in which the reading began: any change after that gets a later
// change time. Where a doubt remains the file is read again: a file system
// that keeps coarse times (no nanoseconds seen) or is not known to keep
// them (a network file system), a status that moved while the file was
// read, a clock gone back since.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "data/file_system.h"

namespace data {

// A modification time, in nanoseconds since the epoch, that a writer gives
// a file it has just written: one below the file clock now, so that any
// later change of the file, stamped by the kernel from that clock, differs
// from it even within the same tick (0 when the clock cannot be read).
std::int64_t MarkTime();

class SeenFile {
 public:
  SeenFile() = default;

  // Reads the file at `path` as data::ReadDataFileBytes does (and raises
  // what it raises), noting its status when that can vouch for the bytes.
  // Every look and read goes through `fs`.
  static SeenFile Read(const std::string& path, FileSystem& fs = SystemFileSystem());
  // Bytes this call has just written itself: a change by another node in
  // the same tick could leave the same status, so the next look reads again.
  static SeenFile Written(std::string bytes);
  // Bytes this call has just written to `path` and marked with the
  // modification time `mark` (see MarkTime): a time no later change can
  // give it, so the status vouches for them at once, when the file keeps
  // that time to the nanosecond on a file system known to keep fine times.
  // Only a writer outside the lock that sets the time back to the very
  // mark, within the tick of the write, could pass unseen.
  static SeenFile Written(std::string bytes, const std::string& path, FileSystem& fs,
                          std::int64_t mark);

  // True when the file at `path` surely still holds bytes(): its status is
  // as when it was read, and could tell any change since. Reads nothing.
  bool Unchanged(const std::string& path, FileSystem& fs = SystemFileSystem()) const;
  // Forgets the status (the file may have changed in a way not seen).
  void Doubt() { stamp_.reset(); }

  const std::string& bytes() const { return bytes_; }

  // What the status tells.
  struct Stamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtime_sec = 0, ctime_sec = 0;
    std::uint32_t mtime_nsec = 0, ctime_nsec = 0;
    bool operator==(const Stamp&) const = default;
  };
  // Whether the status seen `before` and `after` a reading that began when
  // the file clock read `read_start_ns` vouches for the bytes read, on a file
  // system that keeps fine times.
  static bool Vouches(const Stamp& before, const Stamp& after, std::int64_t read_start_ns);

 private:
  std::string bytes_;
  std::optional<Stamp> stamp_;
  std::int64_t read_start_ns_ = 0;  // the clock when the reading began
};

// The system's own side (file_stamp.h):
// The file's status; none when it cannot be had, or not to the nanosecond.
std::optional<SeenFile::Stamp> StampOf(const std::string& path, FileSystem& files);
// The clock the kernel stamps files with; 0 when it cannot be read.
std::int64_t FileClockNanos();
// A status's modification time in nanoseconds, as fine as the system
// gives it (whole seconds where it keeps no finer).
std::int64_t ModifiedNanos(const struct stat& status);
// File systems known to stamp changes from the local clock to the
// nanosecond.
bool KeepsFineTimes(const std::string& path, FileSystem& files);

}  // namespace data
