// What tells a data file unchanged without reading it: its status to the
// nanosecond, the clock files are stamped with, and whether the file system
// keeps such times. The system's own side of SeenFile.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "data/file_system.h"
#include "data/seen_file.h"

namespace data {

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
