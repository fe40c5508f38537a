// File system kinds, for the tests on Windows (see posix_tests_windows.h):
// Windows reports none.
#pragma once
#include <errno.h>
struct statfs {
  long f_type;
};
inline int statfs(const char*, struct statfs*) {
  errno = ENOSYS;
  return -1;
}
