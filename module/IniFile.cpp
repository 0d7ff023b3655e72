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

constexpr char16_t SECTION_NAME[] = u"sqlconn";
constexpr uint32_t VALUE_CAPACITY = 256;
constexpr uint32_t NUMBER_TEXT_CAPACITY = 32;

void WriteUnsigned(uint32_t value, char16_t* out, uint32_t capacity) {
  char16_t digits[16];
  int count = 0;
  // Digits come out lowest first and are copied back in reverse; the loop runs at least once so
  // that 0 gives "0".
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
  if (path.size() >= SETTINGS_PATH_CAPACITY) return false;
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
  if (path.size() >= SETTINGS_PATH_CAPACITY) return false;
  path.copy(out, path.size());
  out[path.size()] = 0;
  return true;
}

CIniFile::CIniFile() {
  char16_t executable[SETTINGS_PATH_CAPACITY] = {};
  platform::GetModuleFileName(executable, SETTINGS_PATH_CAPACITY);
  BuildSettingsPath(executable, platform::PATH_SEPARATOR, m_szPath);
}

CIniFile::CIniFile(const char16_t* settingsPath) {
  CopyToSlot(m_szPath, settingsPath ? std::u16string_view(settingsPath) : std::u16string_view());
}

int32_t CIniFile::ReadInt(const char16_t* key, int32_t fallback) const {
  char16_t fallbackText[NUMBER_TEXT_CAPACITY];
  WriteUnsigned(static_cast<uint32_t>(fallback), fallbackText, NUMBER_TEXT_CAPACITY);
  char16_t value[VALUE_CAPACITY];
  ReadText(key, fallbackText, value, VALUE_CAPACITY);
  return platform::_wtol(value);
}

void CIniFile::ReadText(const char16_t* key, const char16_t* fallback, char16_t* out, uint32_t capacity) const {
  platform::GetPrivateProfileString(SECTION_NAME, key, fallback, out, capacity, m_szPath);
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
  char16_t value[VALUE_CAPACITY];
  iniFile.ReadText(u"addr", u"127.0.0.1", value, VALUE_CAPACITY);
  CopyToSlot(settings.addr, value);
  settings.port = iniFile.ReadInt(u"port", 56788);
  iniFile.ReadText(u"user", fallback.user, value, VALUE_CAPACITY);
  CopyToSlot(settings.user, value);
  iniFile.ReadText(u"pass", fallback.pass, value, VALUE_CAPACITY);
  CopyToSlot(settings.pass, value);
  iniFile.ReadText(u"tls", u"off", value, VALUE_CAPACITY);
  CopyToSlot(settings.tls, value);
  iniFile.ReadText(u"ca", u"", value, VALUE_CAPACITY);
  CopyToSlot(settings.ca, value);
}

// No trace here: ACE's headers bring <windows.h>, whose macros would rename
// the platform functions this file calls.
bool ReportUnreadableSettings(const CIniFile& iniFile) {
  if (platform::GetProfileFileState(iniFile.Path()) != platform::ProfileFileState::Unreadable) return false;
  std::u16string text(SETTINGS_UNREADABLE_TEXT);
  text += iniFile.Path();
  platform::OutputDebugString(text);
  return true;
}
