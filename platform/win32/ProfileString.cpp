#include "platform/ProfileReader.h"

#include "platform/win32/WindowsApi.h"

namespace platform {

uint32_t GetPrivateProfileString(const char16_t* section, const char16_t* key, const char16_t* fallback,
                                 char16_t* out, uint32_t capacity, const char16_t* path) {
  if (!out || capacity == 0) return 0;
  // A null section or key would ask the system for the list of names instead
  // of a value; a missing path for the Windows folder's win.ini.
  if (!section || !key || !path || !*path) return ReadProfileStringPortably(nullptr, nullptr, fallback, out, capacity, u"");
  return ::GetPrivateProfileStringW(AsWide(section), AsWide(key), fallback ? AsWide(fallback) : L"", AsWide(out),
                                    capacity, AsWide(path));
}

} // namespace platform
