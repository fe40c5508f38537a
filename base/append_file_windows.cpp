// Appending on Windows (see append_file.h). A handle with append access
// alone writes every WriteFile at the end of the file as one piece, as
// O_APPEND does; the C library's own append mode seeks first and writes
// after, and two nodes could then overwrite each other's lines.
#include <windows.h>
#include <io.h>

#include "base/append_file.h"
#include "base/windows_api.h"

namespace base {

int OpenForAppend(const std::string& path) {
  const HANDLE file = CreateFileW(windows::Wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return windows::FailWithLastError();
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(file);
  return fd;
}

}  // namespace base
