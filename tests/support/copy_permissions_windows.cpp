// A copy's read-only attribute and access list on Windows (see
// copy_permissions.h).
#include <windows.h>

#include <vector>

#include "tests/support/copy_permissions.h"

namespace testing_support {

// Sets the read-only attribute through the standard library, then reads the source's access list
// and puts it on the copy; a failure in either step ends in a filesystem_error.
void CopyPermissions(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::permissions(to, std::filesystem::status(from).permissions());
  constexpr SECURITY_INFORMATION kList = DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  // With no buffer this call only reports the size needed; a size still 0 makes the check below
  // throw.
  GetFileSecurityW(from.c_str(), kList, nullptr, 0, &size);
  std::vector<unsigned char> descriptor(size);
  if (size == 0 || !GetFileSecurityW(from.c_str(), kList, descriptor.data(), size, &size) ||
      !SetFileSecurityW(to.c_str(), kList, descriptor.data()))
    throw std::filesystem::filesystem_error(
        "cannot copy the access list", from, to,
        std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}

}  // namespace testing_support
