// Who may use a copied file: the same as its original (the mode on POSIX,
// the access list on Windows), as a sysop's copy that keeps permissions.
#pragma once

#include <filesystem>

namespace testing_support {

void CopyPermissions(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace testing_support
