// What the module will connect with, and where each value comes from: the
// settings are loaded by the module's own code, then every key is probed to
// tell a value of the file from a fallback.
#pragma once

#include <string>
#include <vector>

#include "module/operator/Operator.h"
#include "platform/ProfileReader.h"

enum class SettingSource { File, Fallback };

struct SettingsReport {
  std::string settingsPath;  // UTF-8; empty when none could be derived
  platform::ProfileFileState fileState = platform::ProfileFileState::Missing;
  std::string account;       // the account this process runs as, named when it may not read the file
  std::string examplePath;   // sqlconn.ini.example beside a missing file, when there is one
  ConnectionSettings settings; // exactly what the module loads
  SettingSource addr = SettingSource::Fallback;
  SettingSource port = SettingSource::Fallback;
  SettingSource user = SettingSource::Fallback;
  SettingSource pass = SettingSource::Fallback;
  size_t addrFileLength = 0; // UTF-16 units of the file's value, before the cut to the slot
  size_t userFileLength = 0;
  size_t passFileLength = 0;
  std::string portFileText;  // the file's text of the port, as read
  SettingSource tls = SettingSource::Fallback;
  SettingSource ca = SettingSource::Fallback;
  // What an operator should fix, one sentence each: keys and sections nothing
  // reads (typos fall back silently), a port outside 1-65535, an empty user,
  // a TLS setting that cannot work, a settings file others may read.
  std::vector<std::string> warnings;

  bool FileReadable() const { return fileState == platform::ProfileFileState::Readable; }
  // The module cannot connect with these settings at all: nothing to try.
  bool PortUsable() const { return settings.port >= 1 && settings.port <= 65535; }
};

SettingsReport InspectSettings(const CSettingsFile& settingsFile, const FallbackLogin& fallback);

// One line per fact: the file, then each setting with its value and source,
// then the warnings. The password is never shown: only whether it is empty and
// where it comes from.
std::string FormatSettingsReport(const SettingsReport& report);
