// The program's path and the user on Windows (see platform.h).
#include <windows.h>

#include "base/windows_api.h"
#include "sysop/platform.h"

namespace sysop {

std::string ProgramPath() {
  std::wstring self(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  if (n == 0 || n >= self.size()) return {};
  self.resize(n);
  for (wchar_t& c : self)
    if (c == L'\\') c = L'/';
  return base::windows::Narrow(self);
}

// A Windows file has no owner whom the door's user must match: the
// folder's ACL decides who may write it.
bool RunsAsRoot() { return false; }

}  // namespace sysop
