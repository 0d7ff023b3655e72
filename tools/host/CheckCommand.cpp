#include "tools/host/CheckCommand.h"

#include <string>

#include "db/Database.h"
#include "module/FixedText.h"
#include "platform/Utf.h"
#include "saclient/SAConnection.h"
#include "tools/host/SchemaCheck.h"
#include "tools/host/SettingsReport.h"
#include "tools/host/SpoolWatch.h"

int CheckSettings(std::ostream& out) {
  const CIniFile iniFile;
  const SettingsReport report = InspectSettings(iniFile, ReadFallbackCredentials());
  out << FormatSettingsReport(report);
  bool bSpoolUsable = true;
  out << DescribeSpool(ModuleSpoolFolder(iniFile), bSpoolUsable);
  const DbSettings& settings = report.settings;

  const std::string target = platform::Utf16ToUtf8(SlotText(settings.addr)) + ":" + std::to_string(settings.port) +
                             "@seclog as " + platform::Utf16ToUtf8(SlotText(settings.user));
  bool bConnected = false;
  {
    SAConnection connection;
    bConnected = ConnectDb(&connection, settings.addr, settings.user, settings.pass, settings.port) == 1;
  }
  const TableColumns table = ListSecLogColumns(settings);
  if (bConnected) {
    out << "connection     " << target << ": open\n";
  } else {
    out << "connection     " << target << ": failed" << (table.bListed ? "" : ": " + table.error) << "\n";
  }

  bool bColumnsPresent = false;
  if (!table.bListed) {
    if (bConnected) out << "table          seclog.SecLog011103: cannot read the catalogue: " << table.error << "\n";
  } else if (table.columns.empty()) {
    out << "table          seclog.SecLog011103: not found\n";
  } else {
    const std::vector<std::string> missing = MissingSecLogColumns(table.columns);
    if (missing.empty()) {
      bColumnsPresent = true;
      out << "table          seclog.SecLog011103: all " << kSecLogColumns.size() << " columns present";
      if (table.columns.size() > kSecLogColumns.size()) {
        out << " (and " << table.columns.size() - kSecLogColumns.size() << " more)";
      }
      out << "\n";
    } else {
      out << "table          seclog.SecLog011103: missing columns";
      for (const std::string& name : missing) out << " " << name;
      out << "\n";
    }
  }
  const bool bPassed = bConnected && bColumnsPresent && bSpoolUsable;
  out << "check          " << (bPassed ? "passed" : "failed") << "\n";
  return bPassed ? 0 : 1;
}
