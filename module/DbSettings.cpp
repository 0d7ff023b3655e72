/*
 * Holds the shared settings, zeroed so that group commit starts off, and interprets its key.
 */
#include "module/DbSettings.h"

#include "module/IniFile.h"

DbSettings g_dbSettings = {};

bool GroupCommitOn(const char16_t* value) {
  const auto lower = [](char16_t unit) { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit; };
  // Stops at the first mismatch, so a short text is never read past its terminator.
  return value && lower(value[0]) == u'o' && lower(value[1]) == u'n' && value[2] == 0;
}

void LoadGroupCommitSetting(const CIniFile& iniFile, DbSettings& settings) {
  char16_t value[8];
  iniFile.ReadText(u"group_commit", u"off", value, 8);
  settings.groupCommit = GroupCommitOn(value);
}
