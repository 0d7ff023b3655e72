#include "module/IniFile.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "host/FixedText.h"
#include "module/operator/Operator.h"
#include "platform/DebugOutput.h"
#include "platform/ExecutablePath.h"
#include "platform/ProfileReader.h"
#include "platform/Utf.h"
#include "platform/WideConvert.h"

namespace {

constexpr char16_t kSection[] = u"sqlconn";
constexpr uint32_t kValueCapacity = 256;
constexpr uint32_t kNumberTextCapacity = 32;

void WriteUnsigned(uint32_t value, char16_t* out, uint32_t capacity) {
  char16_t digits[16];
  int count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  uint32_t written = 0;
  while (count > 0 && written + 1 < capacity) out[written++] = digits[--count];
  out[written] = 0;
}

} // namespace

bool BuildSettingsPath(const char16_t* executablePath, char16_t separator, char16_t* out) {
  out[0] = 0;
  if (!executablePath || !*executablePath) return false;
  std::u16string path(executablePath);
  if (path.size() >= kSettingsPathCapacity) return false;
  int found = 0;
  for (size_t i = path.size(); i >= 1; --i) {
    if (path[i] == separator && ++found == 3) {
      path.resize(i + 1);
      break;
    }
  }
  path += u"Config";
  path += separator;
  path += u"sqlconn.ini";
  if (path.size() >= kSettingsPathCapacity) return false;
  path.copy(out, path.size());
  out[path.size()] = 0;
  return true;
}

CIniFile::CIniFile() {
  char16_t executable[kSettingsPathCapacity] = {};
  platform::GetModuleFileName(executable, kSettingsPathCapacity);
  BuildSettingsPath(executable, platform::kPathSeparator, m_szPath);
}

CIniFile::CIniFile(const char16_t* settingsPath) {
  CopyToSlot(m_szPath, settingsPath ? std::u16string_view(settingsPath) : std::u16string_view());
}

int32_t CIniFile::ReadInt(const char16_t* key, int32_t fallback) const {
  char16_t fallbackText[kNumberTextCapacity];
  WriteUnsigned(static_cast<uint32_t>(fallback), fallbackText, kNumberTextCapacity);
  char16_t value[kValueCapacity];
  ReadText(key, fallbackText, value, kValueCapacity);
  return platform::_wtol(value);
}

void CIniFile::ReadText(const char16_t* key, const char16_t* fallback, char16_t* out, uint32_t capacity) const {
  platform::GetPrivateProfileString(kSection, key, fallback, out, capacity, m_szPath);
}

FallbackCredentials ReadFallbackCredentials() {
  FallbackCredentials credentials{};
  const char* user = std::getenv("QUARVELIN_DB_USER");
  const char* pass = std::getenv("QUARVELIN_DB_PASSWORD");
  CopyToSlot(credentials.user, platform::Utf8ToUtf16(user ? user : ""));
  CopyToSlot(credentials.pass, platform::Utf8ToUtf16(pass ? pass : ""));
  return credentials;
}

void LoadDbSettings(const CIniFile& iniFile, const FallbackCredentials& fallback, DbSettings& settings) {
  char16_t value[kValueCapacity];
  iniFile.ReadText(u"addr", u"127.0.0.1", value, kValueCapacity);
  CopyToSlot(settings.addr, value);
  settings.port = iniFile.ReadInt(u"port", 56788);
  iniFile.ReadText(u"user", fallback.user, value, kValueCapacity);
  CopyToSlot(settings.user, value);
  iniFile.ReadText(u"pass", fallback.pass, value, kValueCapacity);
  CopyToSlot(settings.pass, value);
  iniFile.ReadText(u"tls", u"off", value, kValueCapacity);
  CopyToSlot(settings.tls, value);
  iniFile.ReadText(u"ca", u"", value, kValueCapacity);
  CopyToSlot(settings.ca, value);
}

// No trace here: ACE's headers bring <windows.h>, whose macros would rename
// the platform functions this file calls.
bool ReportUnreadableSettings(const CIniFile& iniFile) {
  if (platform::GetProfileFileState(iniFile.Path()) != platform::ProfileFileState::Unreadable) return false;
  std::u16string text(kSettingsUnreadableText);
  text += iniFile.Path();
  platform::OutputDebugString(text);
  return true;
}
