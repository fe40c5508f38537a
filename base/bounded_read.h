// Reading a file with a bound, for the floors above that read what a sysop
// or a board left on disk.
//
// Such a file may be replaced by a link to /dev/zero, a named pipe or
// something huge; read naively, it would take all memory or wait forever.
// The reader refuses what is no plain file or is larger than the caller
// allows. It says what went wrong and leaves the words to the caller, which
// raises its own error: base/ knows no caller's error type.
#pragma once

#include <sys/stat.h>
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

// The calls a bounded read makes, each as the POSIX call of its name. The
// data layer passes its own file seam, so that fault tests reach them.
class ReadCalls {
 public:
  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  virtual int Fstat(int fd, struct stat* status) = 0;
  virtual ssize_t Read(int fd, char* buffer, std::size_t size) = 0;
  virtual int Close(int fd) = 0;
  virtual int Stat(const std::string& path, struct stat* status) = 0;

 protected:
  ~ReadCalls() = default;
};

// The real calls.
ReadCalls& SystemReadCalls();

// How a bounded read treats what it finds.
struct ReadOptions {
  // False: a link at `path` is not followed (kCannotOpen, ELOOP), for a
  // file another program or person may put a link in place of.
  bool followLinks = true;
  // True: a file over the bound is read all the same up to one byte past
  // it, and what was read stays in `content` beside the refusal
  // (kGrewTooLarge, or kCannotRead for a read that failed on the way), so
  // the caller can keep it aside as it came.
  bool keepHead = false;
};

// Reads the file at `path` whole when it is a plain file (a link is
// followed unless `options` say otherwise) of at most `max_bytes`. Never
// blocks on a named pipe and never reads more than `max_bytes` plus one
// buffer.
BoundedRead ReadBounded(const std::string& path, std::size_t max_bytes,
                        ReadCalls& calls = SystemReadCalls());
BoundedRead ReadBounded(const std::string& path, std::size_t max_bytes,
                        const ReadOptions& options, ReadCalls& calls = SystemReadCalls());

// The refusals kNotPlainFile and kTooLarge for the file at `path`, from its
// status, without opening it; `content` stays empty. A file whose status
// cannot be had (missing, not permitted) gives kNone: that is left to the
// reader.
BoundedRead CheckBounded(const std::string& path, std::size_t max_bytes,
                         ReadCalls& calls = SystemReadCalls());

}  // namespace base
