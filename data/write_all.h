// Writes that go on until every byte is down, through the file system seam:
// a short write or an interrupted one is taken up where it stopped.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "data/file_system.h"

namespace data {

// Writes all of `content` at the descriptor's offset; 0 or the errno (a
// write that takes nothing counts as a full disk).
int WriteAll(FileSystem& fs, int fd, std::string_view content);

// Writes all of `content` at `offset`, leaving the descriptor's offset be;
// 0 or the errno.
int PWriteAll(FileSystem& fs, int fd, std::string_view content, off_t offset);

}  // namespace data
