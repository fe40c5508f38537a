// The secret key file on Windows: written with an access list of the user
// and SYSTEM alone, and refused when its list lets anyone else use it.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/file_system.h"
#include "league/keys.h"
#include "tests/support/temp_dir.h"

namespace league {
namespace {

std::string RefusalOf(const std::function<void()>& act) {
  try {
    act();
  } catch (const PacketError& error) {
    return error.what();
  }
  return "(accepted)";
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string UserSidText() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> info(size);
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, info.data(), size, &size));
  CloseHandle(token);
  char* text = nullptr;
  EXPECT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid, &text));
  const std::string sid = text ? text : "";
  LocalFree(text);
  return sid;
}

struct Entry {
  BYTE type;
  BYTE flags;
  ACCESS_MASK mask;
  std::string sid;
  bool operator==(const Entry&) const = default;
};

// The file's access list as it is kept, and whether it is protected
// (inherits nothing from the folder).
std::vector<Entry> ListOf(const std::string& path, bool& is_protected) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL list = nullptr;
  std::vector<Entry> entries;
  EXPECT_EQ(GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &list, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  is_protected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; list && i < list->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(list, i, &ace)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    char* text = nullptr;
    ConvertSidToStringSidA(reinterpret_cast<PSID>(&allowed->SidStart), &text);
    entries.push_back(
        {allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask, text ? text : ""});
    LocalFree(text);
  }
  LocalFree(descriptor);
  return entries;
}

// Gives the file the access list `sddl` (the list part, "D:P(...)"), as
// it is (SetNamedSecurityInfo changes nothing under Wine).
void SetList(const std::string& path, const std::string& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                                   &descriptor, nullptr))
      << sddl;
  const BOOL set = SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  ASSERT_TRUE(set) << sddl << ": " << GetLastError();
}

// Wine keeps a file's access list only as the Unix file's mode: the
// user's entry and Everyone's right to read or write, nothing of other
// users or groups, of a right to run the file or change its list, of a
// missing list, or of its protection from the folder's.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST(LeagueKeysOnWindows, TheSecretKeyFileGetsAListOfTheUserAndSystemAlone) {
  testing_support::TempDir dir;
  // The folder lets everyone read what is made in it, as C:\ does.
  SetList(dir.path().string(),
          "D:P(A;OICI;FA;;;" + UserSidText() + ")(A;OICI;FR;;;WD)(A;OICI;FR;;;BU)");
  const KeyPair pair = MakeKeyPair();
  WriteSecretKeyFile("twy.key", pair.secretKey);
  bool is_protected = false;
  const std::vector<Entry> entries = ListOf("twy.key", is_protected);
  if (!UnderWine()) {
    EXPECT_TRUE(is_protected);
  }
  ASSERT_EQ(entries.size(), 2u);
  for (const Entry& entry : entries) {
    EXPECT_EQ(entry.type, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(entry.mask & FILE_ALL_ACCESS, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
  }
  EXPECT_TRUE((entries[0].sid == UserSidText() && entries[1].sid == "S-1-5-18") ||
              (entries[1].sid == UserSidText() && entries[0].sid == "S-1-5-18"))
      << entries[0].sid << " " << entries[1].sid;
  EXPECT_EQ(ReadSecretKeyFile("twy.key").bytes, pair.secretKey.bytes);
  // The seam tells a file the folder's list opens to others from the key.
  dir.Write("plain.txt", "x");
  struct stat status {};
  ASSERT_EQ(data::SystemFileSystem().Stat("plain.txt", &status), 0);
  EXPECT_NE(status.st_mode & 077, 0u) << std::oct << status.st_mode;
  ASSERT_EQ(data::SystemFileSystem().Stat("twy.key", &status), 0);
  EXPECT_EQ(status.st_mode & 077, 0u) << std::oct << status.st_mode;
}

TEST(LeagueKeysOnWindows, ASecretKeyWhoseListLetsOthersUseItIsRefused) {
  testing_support::TempDir dir;
  const SecretKey key = MakeKeyPair().secretKey;
  WriteSecretKeyFile("twy.key", key);
  const std::string user = "D:P(A;;FA;;;" + UserSidText() + ")";
  struct Case {
    std::string list;
    bool refused;
    bool wine_keeps;
  };
  const Case cases[] = {
      // The user, SYSTEM and the Administrators; another's right to read
      // the attributes alone; an entry for files made inside; a denial.
      {user, false, true},
      {user + "(A;;FA;;;SY)(A;;FA;;;BA)", false, true},
      {user + "(A;;0x80;;;WD)", false, true},
      {user + "(A;OICIIO;FA;;;WD)", false, true},
      {"D:P(D;;FA;;;WD)(A;;FA;;;" + UserSidText() + ")", false, true},
      // Anyone else who may read, write or run it, or change its list; no
      // list at all.
      {user + "(A;;FR;;;WD)", true, true},
      {user + "(A;;0x1;;;WD)", true, true},
      {user + "(A;;0x4;;;WD)", true, true},
      {user + "(A;;0x20;;;WD)", true, false},
      {"D:NO_ACCESS_CONTROL", true, false},
      {user + "(A;;FR;;;BU)", true, false},
      {user + "(A;;0x1;;;AU)", true, false},
      {user + "(A;;GR;;;S-1-5-21-1-2-3-1001)", true, false},
      {user + "(A;;WD;;;WD)", true, false},
  };
  for (const Case& c : cases) {
    if (UnderWine() && !c.wine_keeps) {
      std::printf("not checked under Wine, which does not keep it: %s\n", c.list.c_str());
      continue;
    }
    SetList("twy.key", c.list);
    const std::string refusal = RefusalOf([] { ReadSecretKeyFile("twy.key"); });
    if (!c.refused) {
      EXPECT_EQ(refusal, "(accepted)") << c.list;
      continue;
    }
    EXPECT_TRUE(Holds(refusal, "twy.key: is open to other users")) << c.list << ": " << refusal;
    EXPECT_TRUE(Holds(refusal, "icacls \"twy.key\" /inheritance:r /grant:r \"")) << refusal;
  }
}

}  // namespace
}  // namespace league
