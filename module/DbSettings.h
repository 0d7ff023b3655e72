// The database settings of the module, written once at attach and read for
// every connect afterwards.
#pragma once

#include <cstdint>

class CIniFile;

struct DbSettings {
  char16_t addr[64]; // database host address
  int32_t port;
  char16_t user[32];
  char16_t pass[32]; // never traced, shown or written anywhere
  // TLS to the server, beside the four above: "off" (or empty), "on" or
  // "verify", and the CA file that verify trusts (empty: the system's store).
  char16_t tls[16];
  char16_t ca[260];
  // Rows of concurrent messages share one transaction (GroupCommit.h).
  bool groupCommit;
};

// The module-wide settings. Written only while the library attaches (and by
// tests before they start a message path); read concurrently afterwards.
extern DbSettings g_dbSettings;

// Key group_commit of section sqlconn: "on", in any letter case, turns group
// commit on; a missing key, "off" and every other value leave it off.
bool GroupCommitOn(const char16_t* value);
// Reads that key from `iniFile` into `settings`.
void LoadGroupCommitSetting(const CIniFile& iniFile, DbSettings& settings);
