// The spool's settings: section [spool] of the settings file, read once at
// attach beside the database settings.
//
//   dir       the folder of the journal; the spool is on when it is set
//   limit_mb  the journal's bound in MiB (kDefaultLimitMb when missing or
//             not a positive number)
#pragma once

#include <cstdint>

inline constexpr char16_t kSpoolSection[] = u"spool";
inline constexpr char16_t kSpoolDirKey[] = u"dir";
inline constexpr char16_t kSpoolLimitKey[] = u"limit_mb";
inline constexpr int32_t kDefaultSpoolLimitMb = 1024;
inline constexpr uint32_t kSpoolDirCapacity = 260;

struct SpoolSettings {
  char16_t dir[kSpoolDirCapacity]; // empty: the spool is off
  int32_t limitMb;

  bool Enabled() const { return dir[0] != 0; }
  uint64_t LimitBytes() const { return static_cast<uint64_t>(limitMb) << 20; }
};

// Reads section [spool] of the settings file `settingsPath` into `settings`.
void LoadSpoolSettings(const char16_t* settingsPath, SpoolSettings& settings);

// The module-wide settings, written at attach (and by tests before they use
// the spool), read afterwards.
extern SpoolSettings g_spoolSettings;
