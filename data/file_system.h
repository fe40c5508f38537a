// The system calls through which every data file is opened, read, looked
// at, listed and written.
//
// Every file operation of the data layer and the floors above it goes
// through this one seam, as LevelDB's Env or SQLite's VFS, so that the crash
// and fault tests can stop or fail any single call of a change or of a read:
// each function behaves as the POSIX call of the same name (a result below
// 0 with errno set on failure).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct statx;
struct statfs;

namespace data {

class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem();

  // Reading and looking.
  virtual ssize_t Read(int fd, char* buffer, std::size_t size);
  virtual ssize_t PRead(int fd, char* buffer, std::size_t size, off_t offset);
  virtual int Stat(const std::string& path, struct stat* status);
  virtual int Lstat(const std::string& path, struct stat* status);  // a link itself
  virtual int Fstat(int fd, struct stat* status);
  // statx(AT_FDCWD, path, 0, STATX_BASIC_STATS): times to the nanosecond,
  // straight from the kernel (no preloaded clock changer moves them).
  virtual int Statx(const std::string& path, struct statx* status);
  virtual int Statfs(const std::string& path, struct statfs* status);  // the file system's kind
  // realpath: `resolved` is the path with every link followed.
  virtual int Realpath(const std::string& path, std::string& resolved);
  // The names in the folder at `path` but "." and "..", in the folder's
  // order (opendir, readdir, closedir); `names` is cleared first.
  virtual int ListFolder(const std::string& path, std::vector<std::string>& names);

  // Owner and permissions.
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  // Sets the open file's modification time to `nanoseconds` since the
  // epoch, leaving its access time (the system call itself, as Statx).
  virtual int SetModified(int fd, std::int64_t nanoseconds);

  // Writing.
  virtual int Open(const std::string& path, int flags, mode_t mode);
  virtual ssize_t Write(int fd, const char* bytes, std::size_t size);
  virtual ssize_t PWrite(int fd, const char* bytes, std::size_t size, off_t offset);
  virtual int Sync(int fd);       // fsync: a folder's entries
  virtual int DataSync(int fd);   // fdatasync: a file's content and size
  virtual int Truncate(int fd, off_t size);
  virtual int Close(int fd);
  virtual int Rename(const std::string& from, const std::string& to);
  virtual int Link(const std::string& from, const std::string& to);  // a second name
  virtual int Unlink(const std::string& path);
  virtual int Mkdir(const std::string& path, mode_t mode);

  // Names this run of the machine: it changes at every boot, so a page
  // written since it was read may be lost only if it differs. Empty when
  // the system does not say.
  virtual std::string BootId();

  // The data lock's calls: flock, and fcntl's byte-range lock commands
  // (F_OFD_SETLK, F_OFD_GETLK and the like).
  virtual int Flock(int fd, int operation);
  virtual int Fcntl(int fd, int command, struct flock* range);
};

// The real calls. Stateless; shared by every change that names no other.
FileSystem& SystemFileSystem();

// Whether something is at `path`, a link itself counted (lstat): a name
// taken, whatever it is.
bool Exists(const std::string& path, FileSystem& fs = SystemFileSystem());

// Makes the folder at `path` and the folders above it that are missing
// (mode 0777 less the umask), as mkdir -p; 0 or the errno. A name there
// that is no folder fails with ENOTDIR.
int MakeFolders(FileSystem& fs, const std::string& path);

}  // namespace data
