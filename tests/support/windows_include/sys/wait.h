// Waiting for a child process, for the tests on Windows (see
// posix_tests_windows.h): there are no children to wait for.
#pragma once
#include <errno.h>
#include <sys/types.h>
#define WIFEXITED(status) (((status) & 0x7f) == 0)
#define WEXITSTATUS(status) (((status) >> 8) & 0xff)
#define WIFSIGNALED(status) (((status) & 0x7f) != 0 && ((status) & 0x7f) != 0x7f)
#define WTERMSIG(status) ((status) & 0x7f)
inline pid_t waitpid(pid_t, int*, int) {
  errno = ECHILD;
  return -1;
}
