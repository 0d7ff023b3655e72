// The Windows form of a private folder: made with a protected ACL that
// grants its owner, the system and the administrators alone.
#include "platform/PrivateFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win32/WindowsApi.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

// Wine keeps a file's security descriptor only where the Unix file system
// takes its extended attributes; it hands back a default one otherwise.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(PrivateFolder, AFolderItMakesInheritsNothingAndLetsNoOtherAccountIn) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quarvelin-private-folder-test";
  std::filesystem::remove_all(folder);
  ASSERT_EQ(platform::PreparePrivateFolder(folder).state, platform::FolderState::Ready);

  if (UnderWine()) {
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << "Wine does not keep the ACL a folder is made with here";
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL acl = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                                  nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "the folder inherits from the one above it";
  ASSERT_NE(acl, nullptr);
  PSID everyone = nullptr;
  PSID users = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-1-0", &everyone));
  ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-32-545", &users));
  for (DWORD index = 0; index < acl->AceCount; ++index) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(acl, index, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    PSID sid = &allowed->SidStart;
    EXPECT_FALSE(EqualSid(sid, everyone)) << "ACE " << index << " lets everyone in";
    EXPECT_FALSE(EqualSid(sid, users)) << "ACE " << index << " lets every user in";
  }
  EXPECT_EQ(acl->AceCount, 3u);
  LocalFree(everyone);
  LocalFree(users);
  LocalFree(descriptor);
  std::filesystem::remove_all(folder);
}

} // namespace
