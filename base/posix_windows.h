// The POSIX names the tree calls directly, on Windows: given to every C++
// source of a Windows build (CMake force-includes this header), so that
// the code above the floors reads the same on both systems. What Windows'
// C library has already is used as it is; the rest is here, with the
// meaning the callers rely on. The floors' own seams (the file system, the
// data lock, the door's transports, the log) have Windows sides of their
// own and do not go through these.
#pragma once

#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Open flags Windows lacks. O_CLOEXEC is Windows' own "not inherited";
// O_DIRECTORY, a bit the C library does not use, asks the file seam for a
// folder; the others have no meaning there and are left out of the call (a
// Windows file is never a terminal, a pipe opened by name or a link
// followed by the seam, which refuses reparse points itself).
#define O_CLOEXEC _O_NOINHERIT
#define O_DIRECTORY 0x00200000
#define O_NOFOLLOW 0
#define O_NONBLOCK 0
#define O_NOCTTY 0
#define O_SYNC 0
#define O_DSYNC 0

// Kinds of file Windows' stat never reports; a reparse point is reported
// as a link by lstat below and by the file system seam.
#define S_IFLNK 0xA000
#define S_IFSOCK 0xC000
#define S_ISLNK(m) (((m) & S_IFMT) == S_IFLNK)
#define S_ISSOCK(m) (((m) & S_IFMT) == S_IFSOCK)
#define S_ISUID 04000
#define S_ISGID 02000
#define S_ISVTX 01000

// A file's status to the nanosecond, which the file seam's Statx fills on
// Linux; Windows fills nothing (stx_mask 0), so no status vouches for a
// file there.
struct statx {
  unsigned int stx_mask;
};

typedef int uid_t;
typedef int gid_t;

// A file's or a folder's name through its own entry: a reparse point
// (a symbolic link or a junction) is S_IFLNK, as a link is on POSIX.
int lstat(const char* path, struct stat* status);
// The file's content and size on the disk (FlushFileBuffers).
int fsync(int fd);
int fdatasync(int fd);
// Windows files carry no POSIX owner or mode: both succeed and change
// nothing (the folder's ACL decides who reads a file).
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t owner, gid_t group);
// Windows has no user numbers: the running user and the owner every stat
// reports are both 0, so every file is taken as the user's own (who else
// may use it is the ACL's to say).
inline uid_t getuid() { return 0; }
inline uid_t geteuid() { return 0; }
// Writes at an offset, leaving the file position where it was.
ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset);
ssize_t pread(int fd, void* bytes, size_t size, off_t offset);
// The full path with every link and reparse point followed; malloc'ed as
// POSIX's when `resolved` is null.
char* realpath(const char* path, char* resolved);
// Folders are made with the folder's inherited ACL; the mode is not used.
inline int mkdir(const char* path, mode_t) { return ::_mkdir(path); }
// Only kill(pid, 0), whether a process lives: 0 when it does, else -1 with
// errno ESRCH. Windows has no signals to send.
int kill(pid_t pid, int signal);

// The lock calls of the file seam (data::FileSystem::Flock and Fcntl),
// with Linux's values; the seam's Windows side makes them byte-range locks.
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
#define F_GETLK 5
#define F_SETLK 6
#define F_SETLKW 7
#define F_OFD_GETLK 36
#define F_OFD_SETLK 37
#define F_OFD_SETLKW 38
#define F_RDLCK 0
#define F_WRLCK 1
#define F_UNLCK 2
struct flock {
  short l_type;
  short l_whence;
  off_t l_start;
  off_t l_len;
  pid_t l_pid;
};

// Whether the user may reach `path` so (F_OK, R_OK, W_OK, X_OK): on
// Windows, that it is there and, for W_OK, not read-only; the ACL is
// found out by the call that uses it. `dirfd` is AT_FDCWD alone.
#define AT_FDCWD -100
#define AT_EACCESS 0x200
#ifndef X_OK
#define X_OK 1
#endif
int faccessat(int dirfd, const char* path, int mode, int flags);
// A second name for a file (a hard link): EEXIST when `to` is there.
int link(const char* from, const char* to);
// A new folder named `name` with its last six X's made unique.
char* mkdtemp(char* name);
// No folder opens as a descriptor on Windows, so none is gone back to.
inline int fchdir(int) {
  errno = ENOSYS;
  return -1;
}
