// fcntl for the tests on Windows (see posix_tests_windows.h).
#include <windows.h>
#include <io.h>

#include <cstdarg>

#include "data/file_system.h"

// Answers F_GETFD from the handle's inherit flag and hands lock commands, with the caller's struct
// flock, to the game's own file system; any other command fails with ENOSYS.
int fcntl(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  int rc = -1;
  switch (command) {
    case F_GETFD: {
      DWORD flags = 0;
      if (GetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &flags))
        rc = (flags & HANDLE_FLAG_INHERIT) ? 0 : FD_CLOEXEC;
      else
        errno = EBADF;
      break;
    }
    case F_GETLK:
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
      // The extra argument is read only for lock commands, since F_GETFD takes none.
      rc = data::SystemFileSystem().Fcntl(fd, command, va_arg(rest, struct flock*));
      break;
    default:
      errno = ENOSYS;
      break;
  }
  va_end(rest);
  return rc;
}
