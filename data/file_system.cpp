// The real system calls behind the write seam.
#include "data/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace data {

int FileSystem::Open(const std::string& path, int flags, mode_t mode) {
  return open(path.c_str(), flags, mode);
}

ssize_t FileSystem::Write(int fd, const char* bytes, std::size_t size) {
  return write(fd, bytes, size);
}

ssize_t FileSystem::PWrite(int fd, const char* bytes, std::size_t size, off_t offset) {
  return pwrite(fd, bytes, size, offset);
}

int FileSystem::Sync(int fd) { return fsync(fd); }

int FileSystem::DataSync(int fd) { return fdatasync(fd); }

int FileSystem::Truncate(int fd, off_t size) { return ftruncate(fd, size); }

int FileSystem::Close(int fd) { return close(fd); }

int FileSystem::Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str());
}

int FileSystem::Unlink(const std::string& path) { return unlink(path.c_str()); }

std::string FileSystem::BootId() {
  // The same for the whole run of a program: read once.
  static const std::string id = [] {
    char text[64] = {};
    const int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    std::string read_id(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!read_id.empty() && (read_id.back() == '\n' || read_id.back() == ' ')) read_id.pop_back();
    return read_id;
  }();
  return id;
}

FileSystem& SystemFileSystem() {
  static FileSystem real;
  return real;
}

}  // namespace data
