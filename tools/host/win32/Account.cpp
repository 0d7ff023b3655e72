/*
 * Looks up the current user's name and builds an icacls command that drops inherited permissions
 * and grants the given account read access.
 */
#include "tools/host/Account.h"

#include "platform/Utf.h"
#include "platform/win32/WindowsApi.h"

std::string CurrentAccountName() {
  wchar_t name[257] = {};
  DWORD size = 257;
  if (!GetUserNameW(name, &size)) return "the current account";
  return platform::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name)));
}

std::string OwnerOnlyCommand(const std::string& path, const std::string& account) {
  return "icacls \"" + path + "\" /inheritance:r /grant:r \"" + account + ":R\"";
}
