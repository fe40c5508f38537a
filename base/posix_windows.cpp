// The POSIX calls of posix_windows.h, made of Windows' own.
#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <sys/statvfs.h>

#include "base/windows_api.h"

namespace {

using base::windows::FailWithLastError;
using base::windows::Wide;

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The common body of pread and pwrite. Windows moves the file position even when an offset is
// given, which the POSIX calls must not, so it is saved first and put back after.
ssize_t AtOffset(int fd, void* bytes, size_t size, off_t offset, bool write) {
  const HANDLE file = HandleOf(fd);
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT)) return FailWithLastError();
  OVERLAPPED at{};
  // The offset goes in as two 32-bit halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  DWORD n = 0;
  // At most 1 GiB a call, so the size fits a DWORD; a larger request comes back short and the
  // caller has to go on from there.
  const DWORD want = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
  const bool done = write ? WriteFile(file, bytes, want, &n, &at) : ReadFile(file, bytes, want, &n, &at);
  // Taken before the position is restored, as that call may replace the last error.
  const DWORD error = GetLastError();
  SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
  if (!done) {
    // Reading at or past the end is an error to ReadFile with an offset, but a plain 0 to pread.
    if (!write && error == ERROR_HANDLE_EOF) return 0;
    errno = base::windows::ErrnoOf(error);
    return -1;
  }
  return static_cast<ssize_t>(n);
}

}  // namespace

int lstat(const char* path, struct stat* status) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithLastError();
  // Any reparse point counts as a link, junctions included; only st_mode is filled in, the rest is
  // zero.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    *status = {};
    status->st_mode = S_IFLNK | 0777;
    return 0;
  }
  return ::stat(path, status);
}

int fsync(int fd) {
  if (FlushFileBuffers(HandleOf(fd))) return 0;
  if (GetLastError() == ERROR_ACCESS_DENIED) return 0;  // read only, or a folder
  return FailWithLastError();
}

int fdatasync(int fd) { return fsync(fd); }

// Changes nothing and reports success, so that callers written for POSIX carry on.
int fchmod(int, mode_t) { return 0; }

int fchown(int, uid_t, gid_t) { return 0; }

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
  return AtOffset(fd, const_cast<void*>(bytes), size, offset, true);
}

ssize_t pread(int fd, void* bytes, size_t size, off_t offset) {
  return AtOffset(fd, bytes, size, offset, false);
}

char* realpath(const char* path, char* resolved) {
  std::wstring full(MAX_PATH, L'\0');
  const DWORD n = GetFullPathNameW(Wide(path).c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // On success n leaves out the closing NUL; when the buffer is too small it is the size needed,
  // so n >= size means too long.
  if (n == 0 || n >= full.size()) {
    errno = n == 0 ? base::windows::ErrnoOf(GetLastError()) : ENAMETOOLONG;
    return nullptr;
  }
  full.resize(n);
  // GetFullPathNameW works on the text alone, so whether the path exists is asked here.
  if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) {
    FailWithLastError();
    return nullptr;
  }
  for (wchar_t& c : full)
    if (c == L'\\') c = L'/';
  const std::string narrow = base::windows::Narrow(full);
  // Allocated with malloc, as POSIX has it: the caller frees it.
  if (!resolved) return _strdup(narrow.c_str());
  // Measured again, as the narrow text can take more bytes than the wide one had units. `resolved`
  // must have room for MAX_PATH bytes.
  if (narrow.size() >= MAX_PATH) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  std::memcpy(resolved, narrow.c_str(), narrow.size() + 1);
  return resolved;
}

int kill(pid_t pid, int signal) {
  // Only signal 0, the question whether a process exists, is answered.
  if (signal != 0) {
    errno = EINVAL;
    return -1;
  }
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) {
    // A process of another user is there all the same.
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EPERM : ESRCH;
    return -1;
  }
  DWORD code = 0;
  // A process that has ended can still be opened while someone holds a handle to it, so its exit
  // code decides.
  const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  CloseHandle(process);
  if (ended) {
    errno = ESRCH;
    return -1;
  }
  return 0;
}

int faccessat(int, const char* path, int mode, int) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithLastError();
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // On a folder the read-only attribute does not stop files being made in it, so it counts for
  // files only.
  if ((mode & W_OK) && !folder && (attributes & FILE_ATTRIBUTE_READONLY)) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

int link(const char* from, const char* to) {
  // CreateHardLinkW takes the new name first, the reverse of link().
  if (CreateHardLinkW(Wide(to).c_str(), Wide(from).c_str(), nullptr)) return 0;
  return FailWithLastError();
}

char* mkdtemp(char* name) {
  const std::size_t length = std::strlen(name);
  if (length < 6 || std::strcmp(name + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  LARGE_INTEGER seed{};
  QueryPerformanceCounter(&seed);
  // The process id is mixed in so that two programs starting at the same tick try different names.
  std::uint64_t state = static_cast<std::uint64_t>(seed.QuadPart) ^ (GetCurrentProcessId() * 0x9E3779B97F4A7C15u);
  for (int tries = 0; tries < 100; ++tries) {
    for (std::size_t i = length - 6; i < length; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      // Taken from the high bits, as the low bits of such a generator repeat after few steps; the
      // -1 leaves out the NUL of kLetters.
      name[i] = kLetters[(state >> 33) % (sizeof kLetters - 1)];
    }
    // Creating the folder is itself the test for a free name, so no other program can take it in
    // between. Only a name already in use leads to another try.
    if (CreateDirectoryW(Wide(name).c_str(), nullptr)) return name;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      FailWithLastError();
      return nullptr;
    }
  }
  errno = EEXIST;
  return nullptr;
}

int statvfs(const char* path, struct statvfs* volume) {
  std::wstring root(MAX_PATH + 1, L'\0');
  if (!GetVolumePathNameW(Wide(path).c_str(), root.data(), static_cast<DWORD>(root.size())))
    return FailWithLastError();
  DWORD flags = 0;
  if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    return FailWithLastError();
  // Only f_flag is set; the other fields stay as the caller left them.
  volume->f_flag = (flags & FILE_READ_ONLY_VOLUME) ? ST_RDONLY : 0;
  return 0;
}
