// Finding and reading the settings file Config/sqlconn.ini, and loading the
// module's database settings from it.
#pragma once

#include <cstdint>
#include <string_view>

#include "module/DbSettings.h"

inline constexpr uint32_t SETTINGS_PATH_CAPACITY = 260;

// Derives the settings path from an executable path: scanning from the end
// toward the front (the first unit is never examined), the text is ended
// directly after the third `separator` found, then "Config", separator,
// "sqlconn.ini" is appended. With fewer than three separators the name is
// appended to the whole path, which names no file. Writes into `out` (260
// units) and returns true; returns false and leaves `out` empty when the
// executable path is empty or the result would not fit.
bool BuildSettingsPath(const char16_t* executablePath, char16_t separator, char16_t* out);

class CIniFile {
public:
  // The settings file two folders above the process's main executable.
  CIniFile();
  // A given settings file (the reference host's check, tests).
  explicit CIniFile(const char16_t* settingsPath);
  virtual ~CIniFile() = default;

  // The value of `key` in section sqlconn as a number (leading white space, an
  // optional sign, decimal digits; no digits gives 0), or `fallback`.
  int32_t ReadInt(const char16_t* key, int32_t fallback) const;

  // The value text of `key` in section sqlconn, or `fallback`, cut to
  // capacity - 1 units and terminated.
  void ReadText(const char16_t* key, const char16_t* fallback, char16_t* out, uint32_t capacity) const;

  const char16_t* Path() const { return m_szPath; }

private:
  char16_t m_szPath[SETTINGS_PATH_CAPACITY];
};

// The deployment's fallback credentials: QUARVELIN_DB_USER and
// QUARVELIN_DB_PASSWORD from the environment, empty when unset.
struct FallbackCredentials {
  char16_t user[32];
  char16_t pass[32];
};
FallbackCredentials ReadFallbackCredentials();

// Reads addr, port, user and pass, in this order, then tls and ca, from
// `iniFile` into `settings`. Missing keys give "127.0.0.1", 56788, the fallback
// credentials, "off" and no CA file.
void LoadDbSettings(const CIniFile& iniFile, const FallbackCredentials& fallback, DbSettings& settings);

// When the file of `iniFile` exists but may not be read: writes the debugger
// text SETTINGS_UNREADABLE_TEXT (operator/Operator.h) and returns true, so
// that the caller traces it too. A missing file says nothing; in both cases
// the settings take their fallbacks.
bool ReportUnreadableSettings(const CIniFile& iniFile);
