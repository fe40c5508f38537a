// What the Windows sides of the floors share: UTF-8 names to the wide
// APIs and back, and Windows' error codes as the errno values the callers
// above the seams read. Windows builds only.
#pragma once

#include <string>

namespace base::windows {

// UTF-8 to UTF-16 and back; bytes that are no UTF-8 become U+FFFD.
std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

// The errno that matches a Windows error code (GetLastError,
// WSAGetLastError), EIO for one without a match.
int ErrnoOf(unsigned long windows_error);
// Sets errno from GetLastError() and returns -1, for the seams' failures.
int FailWithLastError();

}  // namespace base::windows
