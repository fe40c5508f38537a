// The calls of posix_tests_windows.h that Windows has.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <string>

#include "base/windows_api.h"

int symlink(const char* target, const char* name) {
  const std::wstring to = base::windows::Wide(target);
  const DWORD attributes = GetFileAttributesW(to.c_str());
  const DWORD folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                           ? SYMBOLIC_LINK_FLAG_DIRECTORY
                           : 0;
  if (CreateSymbolicLinkW(base::windows::Wide(name).c_str(), to.c_str(),
                          folder | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    return 0;
  return base::windows::FailWithLastError();
}

int pipe(int fds[2]) { return _pipe(fds, 65536, _O_BINARY); }
