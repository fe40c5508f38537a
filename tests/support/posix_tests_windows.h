// The POSIX calls some unit tests make to set up what they test (another
// process, a named pipe, a file size limit), on Windows: given to every
// test source of a Windows build. What Windows has is made of its own
// calls; what it has not fails as a missing call does (ENOSYS), and the
// tests that need it are left out of the Windows run by name
// (scripts/windows.sh says which and why).
#pragma once

#include <errno.h>
#include <io.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGQUIT
#define SIGQUIT 3
#endif
#ifndef SIGKILL
#define SIGKILL 9
#endif
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
#ifndef SIGCONT
#define SIGCONT 18
#endif
#ifndef SIGSTOP
#define SIGSTOP 19
#endif

// No fork on Windows.
inline pid_t fork() {
  errno = ENOSYS;
  return -1;
}
inline int setuid(uid_t) { return -1; }
// Windows files have no POSIX owner to give away.
inline int chown(const char*, uid_t, gid_t) {
  errno = ENOSYS;
  return -1;
}
inline int setgid(gid_t) { return -1; }
inline int mkfifo(const char*, mode_t) {
  errno = ENOSYS;
  return -1;
}
int symlink(const char* target, const char* name);
int pipe(int fds[2]);
inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
struct timespec;
inline int utimensat(int, const char*, const struct timespec*, int) {
  errno = ENOSYS;
  return -1;
}
#ifndef SIGXFSZ
#define SIGXFSZ 25
#endif
inline int pause() {
  errno = EINTR;
  return -1;
}
// POSIX's fcntl: F_GETFD (FD_CLOEXEC for a handle not inherited) and the
// byte-range lock commands, which go to the file seam's Windows side as
// the game's own do (posix_tests_locks_windows.cpp, in the tests that link
// the data floor); nothing else.
#define F_GETFD 1
#define F_GETFL 3
#define FD_CLOEXEC 1
#ifndef O_ACCMODE
#define O_ACCMODE (O_RDONLY | O_WRONLY | O_RDWR)
#endif
int fcntl(int fd, int command, ...);

// POSIX's chmod as far as Windows has it, as the file seam reads a mode
// there: the read-only attribute, and an access list of the user and
// SYSTEM, with Everyone given the group's and others' rights beside them.
int PosixChmod(const char* path, mode_t mode);
#define chmod(path, mode) PosixChmod(path, mode)
