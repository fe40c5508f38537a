// Telling a data file unchanged from its status (see seen_file.h).
#include "data/seen_file.h"

#include <utility>

#include "data/data_files.h"

namespace data {
namespace {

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
