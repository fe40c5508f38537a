// The user database, on Windows (see posix_windows.h): users have no
// numbers there, so no number names one.
#pragma once
#include <sys/types.h>
struct passwd {
  char* pw_name;
};
inline struct passwd* getpwuid(uid_t) { return nullptr; }
