// The real system calls behind the file seam.
#include "data/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace data {

// Passes file operations on to the Linux kernel and C library, so callers get the raw result and
// find the cause of a failure in errno. Most methods are a single call: short reads and writes and
// EINTR come back as they are, and retrying is the caller's part. Realpath, ListFolder and BootId
// do more, turning C buffers and handles into strings and releasing them before they return.
// Objects hold no data, so the one instance from SystemFileSystem can serve every caller.
FileSystem::~FileSystem() = default;

ssize_t FileSystem::Read(int fd, char* buffer, std::size_t size) { return read(fd, buffer, size); }

ssize_t FileSystem::PRead(int fd, char* buffer, std::size_t size, off_t offset) {
  return pread(fd, buffer, size, offset);
}

int FileSystem::Stat(const std::string& path, struct stat* status) {
  return stat(path.c_str(), status);
}

int FileSystem::Lstat(const std::string& path, struct stat* status) {
  return lstat(path.c_str(), status);
}

int FileSystem::Fstat(int fd, struct stat* status) { return fstat(fd, status); }

int FileSystem::Statx(const std::string& path, struct statx* status) {
  // The system call itself: a clock changer preloaded into the program
  // (faketime, as the tests use) moves the times the library call gives.
#ifdef SYS_statx
  return static_cast<int>(syscall(SYS_statx, AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, status));
#else
  (void)path;
  (void)status;
  // Built without a statx number, the call fails as it would on a kernel that lacks it, so callers
  // have one case to handle.
  errno = ENOSYS;
  return -1;
#endif
}

int FileSystem::Statfs(const std::string& path, struct statfs* status) {
  return statfs(path.c_str(), status);
}

int FileSystem::Realpath(const std::string& path, std::string& resolved) {
  // Given a null buffer, realpath allocates the result with malloc, so it must go back through
  // free, not delete. On failure `resolved` keeps its old value.
  const std::unique_ptr<char, decltype(&free)> full(realpath(path.c_str(), nullptr), &free);
  if (!full) return -1;
  resolved = full.get();
  return 0;
}

int FileSystem::ListFolder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(path.c_str());
  if (!dir) return -1;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it must
  // be zero before each call.
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    // Cleared again because building the string or growing the vector may have set errno.
    errno = 0;
  }
  // Saved before closedir, which may overwrite it. On an error `names` still holds the entries
  // read so far.
  const int error = errno;
  closedir(dir);
  if (error == 0) return 0;
  errno = error;
  return -1;
}

int FileSystem::Fchmod(int fd, mode_t mode) { return fchmod(fd, mode); }

int FileSystem::Fchown(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); }

int FileSystem::SetModified(int fd, std::int64_t nanoseconds) {
  // As Statx: a clock changer preloaded into the program moves the times
  // the library call is given.
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  // 1'500'000'000 splits into 1 second and 500'000'000 nanoseconds.
  times[1].tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
  times[1].tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  // A 32-bit machine built with a 64-bit time_t (armhf) must ask for the
  // 64-bit call: the old one reads half of each timespec.
#if defined(SYS_utimensat_time64)
  static_assert(sizeof(times[1].tv_sec) == 8);
  // With a null path the call acts on the open descriptor itself.
  return static_cast<int>(syscall(SYS_utimensat_time64, fd, nullptr, times, 0));
#elif defined(SYS_utimensat)
  // The older call reads both fields as long, so a wider time_t must stop the build here.
  static_assert(sizeof(times[1].tv_sec) == sizeof(long));
  return static_cast<int>(syscall(SYS_utimensat, fd, nullptr, times, 0));
#else
  return futimens(fd, times);
#endif
}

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

int FileSystem::Link(const std::string& from, const std::string& to) {
  return link(from.c_str(), to.c_str());
}

int FileSystem::Unlink(const std::string& path) { return unlink(path.c_str()); }

int FileSystem::Mkdir(const std::string& path, mode_t mode) { return mkdir(path.c_str(), mode); }

std::string FileSystem::BootId() {
  // The same for the whole run of a program: read once.
  static const std::string id = [] {
    char text[64] = {};
    const int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    // An empty result is kept too: a failed first read is not tried again.
    if (fd < 0) return std::string();
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    // A failed read gives -1, which must not become a huge length.
    std::string read_id(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!read_id.empty() && (read_id.back() == '\n' || read_id.back() == ' ')) read_id.pop_back();
    return read_id;
  }();
  return id;
}

int FileSystem::Flock(int fd, int operation) { return flock(fd, operation); }

int FileSystem::Fcntl(int fd, int command, struct flock* range) {
  return fcntl(fd, command, range);
}

FileSystem& SystemFileSystem() {
  static FileSystem real;
  return real;
}

}  // namespace data
