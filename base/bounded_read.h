// Reading a file with a bound, for the floors above that read what a sysop
// or a board left on disk.
//
// Such a file may be replaced by a link to /dev/zero, a named pipe or
// something huge; read naively, it would take all memory or wait forever.
// The reader refuses what is no plain file or is larger than the caller
// allows. It says what went wrong and leaves the words to the caller, which
// raises its own error: base/ knows no caller's error type.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace base {

enum class ReadRefusal {
  kNone,          // read whole: `content` holds the file
  kCannotOpen,    // open failed; `error` says why
  kCannotStat,    // the open file's status could not be had; `error` says why
  kNotPlainFile,  // a folder, device, named pipe or socket; `mode` says which
  kTooLarge,      // its size, `size`, is over the bound
  kGrewTooLarge,  // it grew over the bound while it was read
  kCannotRead,    // a read failed; `error` says why
};

struct BoundedRead {
  std::string content;
  ReadRefusal refusal = ReadRefusal::kNone;
  int error = 0;            // errno, for the refusals that name one
  mode_t mode = 0;          // the file's mode, once its status is known
  std::uintmax_t size = 0;  // the file's size by its status
};

// Reads the file at `path` whole when it is a plain file (a link is
// followed) of at most `max_bytes`. Never blocks on a named pipe and never
// reads more than `max_bytes` plus one buffer.
BoundedRead ReadBounded(const std::string& path, std::size_t max_bytes);

// The refusals kNotPlainFile and kTooLarge for the file at `path`, from its
// status, without opening it; `content` stays empty. A file whose status
// cannot be had (missing, not permitted) gives kNone: that is left to the
// reader.
BoundedRead CheckBounded(const std::string& path, std::size_t max_bytes);

}  // namespace base
