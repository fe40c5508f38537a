// The system calls through which every data file is written.
//
// Writing goes through this one seam so that the crash and fault tests can
// stop or fail any single call of a change: each function behaves as the
// POSIX call of the same name (a result below 0 with errno set on failure).
#pragma once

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
  virtual ssize_t PWrite(int fd, const char* bytes, std::size_t size, off_t offset);
  virtual int Sync(int fd);       // fsync: a folder's entries
  virtual int DataSync(int fd);   // fdatasync: a file's content and size
  virtual int Truncate(int fd, off_t size);
  virtual int Close(int fd);
  virtual int Rename(const std::string& from, const std::string& to);
  virtual int Unlink(const std::string& path);

  // Names this run of the machine: it changes at every boot, so a page
  // written since it was read may be lost only if it differs. Empty when
  // the system does not say.
  virtual std::string BootId();
};

// The real calls. Stateless; shared by every change that names no other.
FileSystem& SystemFileSystem();

}  // namespace data
