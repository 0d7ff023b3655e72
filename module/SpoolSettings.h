// The spool's settings: section [spool] of the settings file, read once at
// attach beside the database settings.
//
//   dir       the folder of the journal; the spool is on when it is set
//   limit_mb  the journal's bound in MiB (DEFAULT_SPOOL_LIMIT_MB when missing or
//             not a positive number)
#pragma once

#include <cstdint>

inline constexpr char16_t SPOOL_SECTION[] = u"spool";
inline constexpr char16_t SPOOL_DIR_KEY[] = u"dir";
inline constexpr char16_t SPOOL_LIMIT_KEY[] = u"limit_mb";
inline constexpr int32_t DEFAULT_SPOOL_LIMIT_MB = 1024;
inline constexpr uint32_t SPOOL_DIR_CAPACITY = 260;

struct SpoolSettings {
  char16_t dir[SPOOL_DIR_CAPACITY]; // empty: the spool is off
  int32_t limitMb;

  bool Enabled() const { return dir[0] != 0; }
  uint64_t LimitBytes() const { return static_cast<uint64_t>(limitMb) << 20; }
};

// Reads section [spool] of the settings file `settingsPath` into `settings`.
void LoadSpoolSettings(const char16_t* settingsPath, SpoolSettings& settings);

// The module-wide settings, written at attach (and by tests before they use
// the spool), read afterwards.
extern SpoolSettings g_spoolSettings;
