// A file system's flags, on Windows (see posix_windows.h): whether the
// volume is read-only.
#pragma once
#define ST_RDONLY 1
struct statvfs {
  unsigned long f_flag;
};
int statvfs(const char* path, struct statvfs* volume);
