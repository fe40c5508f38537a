// Resource limits, for the tests on Windows (see posix_tests_windows.h):
// Windows has none of these.
#pragma once
#include <errno.h>
#define RLIMIT_FSIZE 1
#define RLIMIT_NOFILE 7
#define RLIM_INFINITY (~0ULL)
typedef unsigned long long rlim_t;
struct rlimit {
  rlim_t rlim_cur;
  rlim_t rlim_max;
};
inline int getrlimit(int, struct rlimit*) {
  errno = ENOSYS;
  return -1;
}
inline int setrlimit(int, const struct rlimit*) {
  errno = ENOSYS;
  return -1;
}
