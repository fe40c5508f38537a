// The calls of posix_tests_windows.h that Windows has.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <string>
#include <vector>

#include "base/windows_api.h"

// Gives the tests links, pipes and file modes through Win32 and the C runtime. A link is made as a
// folder or file link by what its target is now, and a mode becomes the read-only attribute plus
// an access list. The link and mode calls return 0, or report a failed Windows call through
// FailWithLastError.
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

// Binary mode, so line ends and byte 0x1A pass through unchanged.
int pipe(int fds[2]) { return _pipe(fds, 65536, _O_BINARY); }

int PosixChmod(const char* path, mode_t mode) {
  // The attribute follows the owner's write bit alone: 0444 sets read-only, 0644 clears it.
  if (_chmod(path, (mode & S_IWUSR) ? (_S_IREAD | _S_IWRITE) : _S_IREAD) != 0) return -1;
  std::vector<unsigned char> user;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    if (!GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
    CloseHandle(token);
  }
  if (user.empty()) return base::windows::FailWithLastError();
  unsigned char system[SECURITY_MAX_SID_SIZE], everyone[SECURITY_MAX_SID_SIZE];
  DWORD system_size = sizeof system, everyone_size = sizeof everyone;
  CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &system_size);
  CreateWellKnownSid(WinWorldSid, nullptr, everyone, &everyone_size);
  // Group and other bits are merged into one entry for everyone: 0640 lets everyone read, while
  // 0600 leaves this 0 and adds no entry.
  ACCESS_MASK others = 0;
  if (mode & (S_IRGRP | S_IROTH)) others |= FILE_GENERIC_READ;
  if (mode & (S_IWGRP | S_IWOTH)) others |= FILE_GENERIC_WRITE;
  if (mode & (S_IXGRP | S_IXOTH)) others |= FILE_GENERIC_EXECUTE;
  std::vector<unsigned char> list(1024);
  PACL acl = reinterpret_cast<PACL>(list.data());
  InitializeAcl(acl, static_cast<DWORD>(list.size()), ACL_REVISION);
  // The user and the system account keep full access whatever the mode says.
  AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS,
                      reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
  AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, system);
  if (others) AddAccessAllowedAce(acl, ACL_REVISION, others, everyone);
  SECURITY_DESCRIPTOR descriptor{};
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
  // Protected from inheritance; otherwise entries of the parent folder could still open a 0600
  // file to others.
  SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  if (!SetFileSecurityW(base::windows::Wide(path).c_str(),
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        &descriptor))
    return base::windows::FailWithLastError();
  return 0;
}
