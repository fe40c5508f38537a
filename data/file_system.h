// The system calls through which every data file is written.
//
// Writing goes through this one seam so that the crash and fault tests can
// stop or fail any single call of a change: each function behaves as the
// POSIX call of the same name (a result below 0 with errno set on failure).
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <string>

namespace data {

class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  virtual int Open(const std::string& path, int flags, mode_t mode);
  virtual ssize_t Write(int fd, const char* bytes, std::size_t size);
  virtual int Sync(int fd);       // fsync: a folder's entries
  virtual int DataSync(int fd);   // fdatasync: a file's content and size
  virtual int Truncate(int fd, off_t size);
  virtual int Close(int fd);
  virtual int Rename(const std::string& from, const std::string& to);
  virtual int Unlink(const std::string& path);

  // The data lock's calls: flock, and fcntl's byte-range lock commands
  // (F_OFD_SETLK, F_OFD_GETLK and the like).
  virtual int Flock(int fd, int operation);
  virtual int Fcntl(int fd, int command, struct flock* range);
};

// The real calls. Stateless; shared by every change that names no other.
FileSystem& SystemFileSystem();

}  // namespace data
