// The file seam on Windows (see file_system.h): the same calls, with the
// meaning their POSIX names have, made of Windows' own. Descriptors are the
// C library's over handles opened here, so a program holds each data file
// through one handle.
//
// Every file is opened with all three share modes, so that a file open for
// reading can still be replaced by a rename, as on POSIX; names are UTF-8
// and go to the wide calls. Reparse points (symbolic links, junctions) are
// never opened through: a name that is one is refused as a link is with
// O_NOFOLLOW. A rename is written through before it returns, so a folder's
// entries need no sync of their own. Locks are byte-range locks
// (LockFileEx): the whole-file lock is one byte far past anything else,
// and every range is unlocked exactly as it was locked. A file's group and
// other bits are what its access list lets others do, and a file made or
// changed to a mode without them gets an access list of its owner's alone
// (access_list_windows.h).
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "base/windows_api.h"
#include "data/access_list_windows.h"
#include "data/file_system.h"

namespace data {
namespace {

using base::windows::FailWithLastError;
using base::windows::Wide;

// The byte the whole-file lock (flock) takes: far above the tickets of the
// data lock's queue, which lie from 2^40 up by the nanosecond.
constexpr std::uint64_t kWholeFileByte = std::uint64_t{1} << 62;

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int Fail(int error) {
  errno = error;
  return -1;
}

std::int64_t UnixSeconds(const FILETIME& time) {
  const std::int64_t ticks = (std::int64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return (ticks - 116444736000000000) / 10000000;
}

// The status of an open handle, as stat fills it. A reparse point (opened
// as itself) is a link.
int StatusOf(HANDLE file, struct stat* status) {
  *status = {};
  switch (GetFileType(file)) {
    case FILE_TYPE_CHAR:
      status->st_mode = S_IFCHR | 0666;
      return 0;
    case FILE_TYPE_PIPE:
      status->st_mode = S_IFIFO | 0666;
      return 0;
    case FILE_TYPE_DISK:
      break;
    default:
      return FailWithLastError();
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return FailWithLastError();
  // The owner's bits are the read-only attribute's; who else may use a
  // file is its access list's to say.
  const bool read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    status->st_mode = S_IFLNK | 0777;
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    status->st_mode = S_IFDIR | (read_only ? 0500 : 0700);
  else
    status->st_mode = S_IFREG | (read_only ? 0400 : 0600) | windows::OthersBitsOf(file);
  status->st_size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  status->st_nlink = static_cast<short>(info.nNumberOfLinks);
  status->st_dev = info.dwVolumeSerialNumber;
  status->st_ino = static_cast<decltype(status->st_ino)>(info.nFileIndexLow);
  status->st_mtime = UnixSeconds(info.ftLastWriteTime);
  status->st_atime = UnixSeconds(info.ftLastAccessTime);
  status->st_ctime = UnixSeconds(info.ftLastWriteTime);
  return 0;
}

// A handle to look at `path` only (no reading, no writing): its
// attributes and, where the user may, its access list.
HANDLE OpenToLook(const std::string& path, bool the_link_itself) {
  const auto open = [&](DWORD access) {
    return CreateFileW(
        Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (the_link_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  };
  const HANDLE file = open(FILE_READ_ATTRIBUTES | READ_CONTROL);
  if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return file;
  return open(FILE_READ_ATTRIBUTES);
}

// A mode that lets no one else in: the file is to be its owner's only.
bool OwnerOnly(mode_t mode) { return (mode & (S_IRWXG | S_IRWXO)) == 0; }

int StatPath(const std::string& path, struct stat* status, bool the_link_itself) {
  const HANDLE file = OpenToLook(path, the_link_itself);
  if (file == INVALID_HANDLE_VALUE) return FailWithLastError();
  const int rc = StatusOf(file, status);
  const int error = errno;
  CloseHandle(file);
  errno = error;
  return rc;
}

// Windows unlocks only a range exactly as it was locked, so the ranges each
// descriptor holds are kept here; POSIX unlocks any span at once.
struct HeldRange {
  std::uint64_t start;
  std::uint64_t length;
};
std::mutex g_ranges_lock;
std::map<int, std::vector<HeldRange>> g_ranges;

// What each seam opened and has not closed, with the handle it opened: a
// seam that ends closes it, as the system closes what a program held when
// it ends. A stand-in that stops a change by throwing (as the tests kill
// one) would otherwise leave its files open, and on Windows a file held
// open cannot be removed or replaced.
std::mutex g_open_lock;
std::map<const FileSystem*, std::map<int, HANDLE>> g_open;

bool LockRange(HANDLE file, std::uint64_t start, std::uint64_t length, bool exclusive, bool wait) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(start);
  at.OffsetHigh = static_cast<DWORD>(start >> 32);
  const DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return LockFileEx(file, flags, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &at);
}

bool UnlockRange(HANDLE file, std::uint64_t start, std::uint64_t length) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(start);
  at.OffsetHigh = static_cast<DWORD>(start >> 32);
  return UnlockFileEx(file, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &at);
}

// A lock that could not be had because another holds it (`held`: flock's
// EWOULDBLOCK, fcntl's EAGAIN, which differ on Windows), or the failure.
int LockFailure(int held) {
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return Fail(held);
  return Fail(base::windows::ErrnoOf(error));
}

// Releases the ranges this descriptor holds inside [start, start+length)
// (length 0: to the end of every offset).
void UnlockSpan(int fd, HANDLE file, std::uint64_t start, std::uint64_t length) {
  const std::uint64_t end = length == 0 ? UINT64_MAX : start + length;
  std::lock_guard<std::mutex> hold(g_ranges_lock);
  auto& held = g_ranges[fd];
  for (auto range = held.begin(); range != held.end();) {
    if (range->start >= start && range->start + range->length <= end) {
      UnlockRange(file, range->start, range->length);
      range = held.erase(range);
    } else {
      ++range;
    }
  }
}

}  // namespace

ssize_t FileSystem::Read(int fd, char* buffer, std::size_t size) {
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(HandleOf(fd), buffer, want, &n, nullptr)) {
    if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return 0;
    return FailWithLastError();
  }
  return static_cast<ssize_t>(n);
}

// At an offset, leaving the handle's position, as POSIX's (posix_windows.h).
ssize_t FileSystem::PRead(int fd, char* buffer, std::size_t size, off_t offset) {
  return ::pread(fd, buffer, size, offset);
}

int FileSystem::Stat(const std::string& path, struct stat* status) {
  return StatPath(path, status, false);
}

int FileSystem::Lstat(const std::string& path, struct stat* status) {
  return StatPath(path, status, true);
}

int FileSystem::Fstat(int fd, struct stat* status) { return StatusOf(HandleOf(fd), status); }

// No status to the nanosecond on Windows (see file_stamp_windows.cpp).
int FileSystem::Statx(const std::string&, struct statx* status) {
  status->stx_mask = 0;
  return Fail(ENOSYS);
}

int FileSystem::Statfs(const std::string&, struct statfs*) { return Fail(ENOSYS); }

int FileSystem::Realpath(const std::string& path, std::string& resolved) {
  const HANDLE file = OpenToLook(path, false);
  if (file == INVALID_HANDLE_VALUE) return FailWithLastError();
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(file, full.data(), static_cast<DWORD>(full.size()), 0);
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFinalPathNameByHandleW(file, full.data(), static_cast<DWORD>(full.size()), 0);
  }
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (n == 0 || n >= full.size()) return Fail(base::windows::ErrnoOf(error));
  full.resize(n);
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0)
    full = L"\\\\" + full.substr(8);
  else if (full.rfind(L"\\\\?\\", 0) == 0)
    full = full.substr(4);
  // The callers split paths at '/', which Windows takes as well.
  for (wchar_t& c : full)
    if (c == L'\\') c = L'/';
  resolved = base::windows::Narrow(full);
  return 0;
}

int FileSystem::ListFolder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW entry{};
  const HANDLE find = FindFirstFileExW(Wide(path + "/*").c_str(), FindExInfoBasic, &entry,
                                       FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return 0;  // an empty folder (a root)
    if (GetLastError() == ERROR_DIRECTORY) return Fail(ENOTDIR);
    return FailWithLastError();
  }
  do {
    const std::string name = base::windows::Narrow(entry.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find, &entry));
  const DWORD error = GetLastError();
  FindClose(find);
  if (error == ERROR_NO_MORE_FILES) return 0;
  return Fail(base::windows::ErrnoOf(error));
}

// Only the step to owner-only has a meaning on Windows: any other mode
// leaves the access list the file has (its folder's, as a rule).
int FileSystem::Fchmod(int fd, mode_t mode) {
  if (!OwnerOnly(mode)) return 0;
  return windows::MakeOwnerOnly(HandleOf(fd));
}

int FileSystem::Fchown(int, uid_t, gid_t) { return 0; }

// In the file's own ticks of 100 ns from 1601; its access time is left.
int FileSystem::SetModified(int fd, std::int64_t nanoseconds) {
  const std::int64_t ticks = nanoseconds / 100 + 116444736000000000;
  FILETIME written{};
  written.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks));
  written.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
  if (SetFileTime(HandleOf(fd), nullptr, nullptr, &written)) return 0;
  return FailWithLastError();
}

int FileSystem::Open(const std::string& path, int flags, mode_t mode) {
  DWORD access = 0;
  switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY: access = GENERIC_WRITE; break;
    case O_RDWR: access = GENERIC_READ | GENERIC_WRITE; break;
    default: access = GENERIC_READ; break;
  }
  // Appending alone: every write goes to the end in one piece.
  if (flags & O_APPEND) access = (access & GENERIC_READ) | FILE_APPEND_DATA | SYNCHRONIZE;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) && (flags & O_EXCL))
    disposition = CREATE_NEW;
  else if ((flags & O_CREAT) && (flags & O_TRUNC))
    disposition = CREATE_ALWAYS;
  else if (flags & O_CREAT)
    disposition = OPEN_ALWAYS;
  else if (flags & O_TRUNC)
    disposition = TRUNCATE_EXISTING;
  // An owner-only file is made so (never open to others for an instant),
  // and one there already is held so that Fchmod can make it so.
  std::vector<unsigned char> owner_only;
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
  if ((flags & O_CREAT) && OwnerOnly(mode)) {
    owner_only = windows::OwnerOnlyDescriptor();
    if (owner_only.empty()) return Fail(EIO);
    security.lpSecurityDescriptor = owner_only.data();
    access |= READ_CONTROL | WRITE_DAC;
  }
  // The name itself is opened, so a reparse point is seen as one and
  // refused; a folder opens too (for reading), as on POSIX.
  const HANDLE file = CreateFileW(
      Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      owner_only.empty() ? nullptr : &security, disposition,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_ACCESS_DENIED && (access & (GENERIC_WRITE | FILE_APPEND_DATA))) {
      struct stat status {};
      if (StatPath(path, &status, true) == 0 && S_ISDIR(status.st_mode)) return Fail(EISDIR);
    }
    return FailWithLastError();
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info)) {
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const int refused = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ELOOP
                        : (flags & O_DIRECTORY) && !folder                    ? ENOTDIR
                                                                              : 0;
    if (refused) {
      CloseHandle(file);
      return Fail(refused);
    }
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY |
                                 ((flags & O_APPEND) ? _O_APPEND : 0) |
                                 ((flags & (O_WRONLY | O_RDWR)) ? 0 : _O_RDONLY));
  if (fd < 0) {
    CloseHandle(file);
    return Fail(EMFILE);
  }
  std::lock_guard<std::mutex> hold(g_open_lock);
  g_open[this][fd] = file;
  return fd;
}

ssize_t FileSystem::Write(int fd, const char* bytes, std::size_t size) {
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!WriteFile(HandleOf(fd), bytes, want, &n, nullptr)) return FailWithLastError();
  return static_cast<ssize_t>(n);
}

ssize_t FileSystem::PWrite(int fd, const char* bytes, std::size_t size, off_t offset) {
  return ::pwrite(fd, bytes, size, offset);
}

int FileSystem::Sync(int fd) {
  // A folder's entries: every rename was written through already.
  struct stat status {};
  if (StatusOf(HandleOf(fd), &status) == 0 && S_ISDIR(status.st_mode)) return 0;
  return DataSync(fd);
}

int FileSystem::DataSync(int fd) {
  if (FlushFileBuffers(HandleOf(fd))) return 0;
  // A handle open for reading only has nothing of its own to flush.
  if (GetLastError() == ERROR_ACCESS_DENIED) return 0;
  return FailWithLastError();
}

int FileSystem::Truncate(int fd, off_t size) {
  const HANDLE file = HandleOf(fd);
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT)) return FailWithLastError();
  LARGE_INTEGER end{};
  end.QuadPart = size;
  const bool cut = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  const DWORD error = GetLastError();
  SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
  return cut ? 0 : Fail(base::windows::ErrnoOf(error));
}

int FileSystem::Close(int fd) {
  {
    std::lock_guard<std::mutex> hold(g_ranges_lock);
    g_ranges.erase(fd);  // the system drops the handle's locks with it
  }
  {
    std::lock_guard<std::mutex> hold(g_open_lock);
    for (auto& [seam, open] : g_open) open.erase(fd);
  }
  return _close(fd);
}

int FileSystem::Rename(const std::string& from, const std::string& to) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  return FailWithLastError();
}

int FileSystem::Unlink(const std::string& path) {
  if (DeleteFileW(Wide(path).c_str())) return 0;
  return FailWithLastError();
}

int FileSystem::Link(const std::string& from, const std::string& to) {
  if (CreateHardLinkW(Wide(to).c_str(), Wide(from).c_str(), nullptr)) return 0;
  return FailWithLastError();
}

// A folder's ACL is its parent's: there is no mode to give it.
int FileSystem::Mkdir(const std::string& path, mode_t) {
  if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return 0;
  return FailWithLastError();
}

std::string FileSystem::BootId() {
  // The system's boot time, which the kernel keeps for the whole run of the
  // machine; read once.
  static const std::string id = [] {
    struct TimeOfDay {
      LARGE_INTEGER boot_time;
      LARGE_INTEGER current_time;
      LARGE_INTEGER time_zone_bias;
      ULONG time_zone_id;
      ULONG reserved;
      ULONGLONG boot_time_bias;
      ULONGLONG sleep_time_bias;
    } times{};
    using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto query = ntdll ? reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
                                   GetProcAddress(ntdll, "NtQuerySystemInformation")))
                             : nullptr;
    constexpr int kSystemTimeOfDayInformation = 3;
    ULONG got = 0;
    if (!query || query(kSystemTimeOfDayInformation, &times, sizeof times, &got) != 0 ||
        times.boot_time.QuadPart == 0)
      return std::string();
    char text[40];
    std::snprintf(text, sizeof text, "windows-boot-%016llx",
                  static_cast<unsigned long long>(times.boot_time.QuadPart));
    return std::string(text);
  }();
  return id;
}

int FileSystem::Flock(int fd, int operation) {
  const HANDLE file = HandleOf(fd);
  if (operation & LOCK_UN) {
    UnlockSpan(fd, file, kWholeFileByte, 1);
    return 0;
  }
  if (!LockRange(file, kWholeFileByte, 1, (operation & LOCK_EX) != 0, (operation & LOCK_NB) == 0))
    return LockFailure(EWOULDBLOCK);
  std::lock_guard<std::mutex> hold(g_ranges_lock);
  g_ranges[fd].push_back({kWholeFileByte, 1});
  return 0;
}

int FileSystem::Fcntl(int fd, int command, struct flock* range) {
  const HANDLE file = HandleOf(fd);
  if (range->l_whence != SEEK_SET || range->l_start < 0 || range->l_len < 0) return Fail(EINVAL);
  const auto start = static_cast<std::uint64_t>(range->l_start);
  const auto length = static_cast<std::uint64_t>(range->l_len);
  // Windows has no range "to the end": the largest there is.
  const std::uint64_t span = length == 0 ? kWholeFileByte - start : length;
  switch (command) {
    case F_GETLK:
    case F_OFD_GETLK:
      // Whether the range could be locked now: locked and let go at once.
      if (LockRange(file, start, span, range->l_type == F_WRLCK, false)) {
        UnlockRange(file, start, span);
        range->l_type = F_UNLCK;
      } else {
        range->l_pid = -1;
      }
      return 0;
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_SETLK:
    case F_OFD_SETLKW: {
      if (range->l_type == F_UNLCK) {
        UnlockSpan(fd, file, start, length);
        return 0;
      }
      const bool wait = command == F_SETLKW || command == F_OFD_SETLKW;
      if (!LockRange(file, start, span, range->l_type == F_WRLCK, wait)) return LockFailure(EAGAIN);
      std::lock_guard<std::mutex> hold(g_ranges_lock);
      g_ranges[fd].push_back({start, span});
      return 0;
    }
    default:
      return Fail(EINVAL);
  }
}

FileSystem::~FileSystem() {
  std::map<int, HANDLE> left;
  {
    std::lock_guard<std::mutex> hold(g_open_lock);
    const auto found = g_open.find(this);
    if (found == g_open.end()) return;
    left = std::move(found->second);
    g_open.erase(found);
  }
  // Only a descriptor that still names the handle opened here: one closed
  // elsewhere may have been given to another file since.
  for (const auto& [fd, handle] : left)
    if (HandleOf(fd) == handle) _close(fd);
}

FileSystem& SystemFileSystem() {
  static FileSystem real;
  return real;
}

}  // namespace data
