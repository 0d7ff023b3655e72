#include "module/SpoolSettings.h"

#include "platform/ProfileReader.h"
#include "platform/WideConvert.h"

SpoolSettings g_spoolSettings = {};

void LoadSpoolSettings(const char16_t* settingsPath, SpoolSettings& settings) {
  platform::GetPrivateProfileString(SPOOL_SECTION, SPOOL_DIR_KEY, u"", settings.dir, SPOOL_DIR_CAPACITY, settingsPath);
  char16_t limit[32];
  platform::GetPrivateProfileString(SPOOL_SECTION, SPOOL_LIMIT_KEY, u"", limit, 32, settingsPath);
  const long megabytes = platform::_wtol(limit);
  settings.limitMb = megabytes > 0 ? static_cast<int32_t>(megabytes) : DEFAULT_SPOOL_LIMIT_MB;
}
