// The real system calls behind the write seam.
#include "data/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

namespace data {

int FileSystem::Open(const std::string& path, int flags, mode_t mode) {
  return open(path.c_str(), flags, mode);
}

ssize_t FileSystem::Write(int fd, const char* bytes, std::size_t size) {
  return write(fd, bytes, size);
}

int FileSystem::Sync(int fd) { return fsync(fd); }

int FileSystem::DataSync(int fd) { return fdatasync(fd); }

int FileSystem::Truncate(int fd, off_t size) { return ftruncate(fd, size); }

int FileSystem::Close(int fd) { return close(fd); }

int FileSystem::Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str());
}

int FileSystem::Unlink(const std::string& path) { return unlink(path.c_str()); }

int FileSystem::Flock(int fd, int operation) { return flock(fd, operation); }

int FileSystem::Fcntl(int fd, int command, struct flock* range) {
  return fcntl(fd, command, range);
}

FileSystem& SystemFileSystem() {
  static FileSystem real;
  return real;
}

}  // namespace data
