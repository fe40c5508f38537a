// A copy's permission bits (see copy_permissions.h).
#include "tests/support/copy_permissions.h"

namespace testing_support {

void CopyPermissions(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::permissions(to, std::filesystem::status(from).permissions());
}

}  // namespace testing_support
