// Reading a file of the sysop's with a bound.
//
// The game's files sit in a folder the sysop edits by hand. A file there may
// be replaced by a link to /dev/zero, a named pipe or something huge; read
// naively, it would take all memory or wait forever. These readers refuse
// what is no plain file or is larger than the caller allows, before reading.
#pragma once

#include <cstddef>
#include <string>

#include "base/bounded_read.h"
#include "data/file_system.h"

namespace data {

// Reads the file at `path` whole. Raises data::FileError: kMissing for a
// missing file, kNoPermission when reading is not permitted, kBadContent for
// a file that is no plain file (a folder, device, named pipe, socket; a link
// is followed), is larger than `max_bytes`, or cannot be read. The message is
// one line that names the file and says what to do. Every call goes
// through `fs`.
std::string ReadBoundedFile(const std::string& path, std::size_t max_bytes,
                            FileSystem& fs = SystemFileSystem());

// The same refusals for the file at `path` without reading it; a missing or
// unreadable file is left to the reader.
void CheckBoundedFile(const std::string& path, std::size_t max_bytes,
                      FileSystem& fs = SystemFileSystem());

// base's bounded read with every call through `fs`, its refusal left to
// the caller's own words (the league's files say what is wrong in theirs).
base::BoundedRead ReadBoundedThrough(const std::string& path, std::size_t max_bytes,
                                     const base::ReadOptions& options,
                                     FileSystem& fs = SystemFileSystem());

}  // namespace data
