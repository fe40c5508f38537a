// Owner-only files on Windows: access lists (see access_list_windows.h and
// owner_only.h). The user is the one the process's token names; SYSTEM is
// let in beside it so that a board run as a service, and backups, can
// still read what the sysop's tool wrote.
#include <aclapi.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/windows_api.h"
#include "data/access_list_windows.h"
#include "data/owner_only.h"

namespace data {
namespace {

// The token's user, read once.
const std::vector<unsigned char>& UserSid() {
  static const std::vector<unsigned char> sid = [] {
    std::vector<unsigned char> copy;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return copy;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> info(size);
    if (size != 0 && GetTokenInformation(token, TokenUser, info.data(), size, &size)) {
      const PSID user = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
      copy.resize(GetLengthSid(user));
      CopySid(static_cast<DWORD>(copy.size()), copy.data(), user);
    }
    CloseHandle(token);
    return copy;
  }();
  return sid;
}

std::vector<unsigned char> WellKnownSid(WELL_KNOWN_SID_TYPE kind) {
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(kind, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

const std::vector<unsigned char>& SystemSid() {
  static const std::vector<unsigned char> sid = WellKnownSid(WinLocalSystemSid);
  return sid;
}

const std::vector<unsigned char>& AdministratorsSid() {
  static const std::vector<unsigned char> sid = WellKnownSid(WinBuiltinAdministratorsSid);
  return sid;
}

bool Same(PSID sid, const std::vector<unsigned char>& known) {
  return !known.empty() && EqualSid(sid, const_cast<unsigned char*>(known.data()));
}

bool Trusted(PSID sid) {
  return Same(sid, UserSid()) || Same(sid, SystemSid()) || Same(sid, AdministratorsSid());
}

mode_t BitsOfMask(ACCESS_MASK mask) {
  mode_t bits = 0;
  if (mask & (GENERIC_ALL | WRITE_DAC | WRITE_OWNER)) bits |= S_IRWXG | S_IRWXO;
  if (mask & (GENERIC_READ | FILE_READ_DATA)) bits |= S_IRGRP | S_IROTH;
  if (mask & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) bits |= S_IWGRP | S_IWOTH;
  if (mask & (GENERIC_EXECUTE | FILE_EXECUTE)) bits |= S_IXGRP | S_IXOTH;
  return bits;
}

// The user and SYSTEM with every right; the caller frees it (LocalFree).
PACL OwnerOnlyList() {
  if (UserSid().empty() || SystemSid().empty()) return nullptr;
  std::vector<EXPLICIT_ACCESSW> entries;
  for (const std::vector<unsigned char>* sid : {&UserSid(), &SystemSid()}) {
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = FILE_ALL_ACCESS;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(const_cast<unsigned char*>(sid->data()));
    entries.push_back(entry);
  }
  PACL list = nullptr;
  if (SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), nullptr, &list) !=
      ERROR_SUCCESS)
    return nullptr;
  return list;
}

}  // namespace

std::string OpenToOthersText(mode_t) { return "other users (its access list lets them use it)"; }

// Takes away the entries the file inherited from its folder and gives the
// user alone its rights; the name is the token's own user's.
std::string OwnerOnlyCommand(const std::string& path) {
  std::wstring name(256, L'\0');
  DWORD size = static_cast<DWORD>(name.size());
  std::string user = "%USERNAME%";
  if (GetUserNameW(name.data(), &size) && size > 1) {
    name.resize(size - 1);
    user = base::windows::Narrow(name);
  }
  return "icacls \"" + path + "\" /inheritance:r /grant:r \"" + user + ":F\"";
}

namespace windows {

mode_t OthersBitsOf(void* file) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL list = nullptr;
  if (GetSecurityInfo(static_cast<HANDLE>(file), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
    return S_IRGRP | S_IROTH;
  mode_t bits = 0;
  if (!list) {
    bits = S_IRWXG | S_IRWXO;
  } else {
    for (DWORD i = 0; i < list->AceCount; ++i) {
      void* entry = nullptr;
      if (!GetAce(list, i, &entry)) continue;
      const auto* header = static_cast<ACE_HEADER*>(entry);
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
        continue;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
      if (!Trusted(reinterpret_cast<PSID>(&allowed->SidStart))) bits |= BitsOfMask(allowed->Mask);
    }
  }
  LocalFree(descriptor);
  return bits;
}

// The descriptor is set on the handle as it is (SetSecurityInfo would
// look for the folder's entries to inherit, which a protected list has
// none of, and Wine's changes nothing on a handle).
int MakeOwnerOnly(void* file) {
  std::vector<unsigned char> descriptor = OwnerOnlyDescriptor();
  if (descriptor.empty()) {
    errno = EIO;
    return -1;
  }
  if (SetKernelObjectSecurity(static_cast<HANDLE>(file),
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              descriptor.data()))
    return 0;
  const DWORD error = GetLastError();
  errno = error == ERROR_ACCESS_DENIED ? EPERM : base::windows::ErrnoOf(error);
  return -1;
}

std::vector<unsigned char> OwnerOnlyDescriptor() {
  const PACL list = OwnerOnlyList();
  if (!list) return {};
  SECURITY_DESCRIPTOR absolute{};
  std::vector<unsigned char> relative;
  if (InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) &&
      SetSecurityDescriptorDacl(&absolute, TRUE, list, FALSE) &&
      SetSecurityDescriptorControl(&absolute, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    DWORD size = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &size);
    relative.resize(size);
    if (size == 0 || !MakeSelfRelativeSD(&absolute, relative.data(), &size)) relative.clear();
  }
  LocalFree(list);
  return relative;
}

}  // namespace windows
}  // namespace data
