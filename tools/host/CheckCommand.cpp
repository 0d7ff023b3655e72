#include "tools/host/CheckCommand.h"

#include <string>

#include "db/Database.h"
#include "module/FixedText.h"
#include "platform/Utf.h"
#include "saclient/SAConnection.h"
#include "tools/host/CheckHints.h"
#include "tools/host/ProbeRow.h"
#include "tools/host/SettingsReport.h"
#include "tools/host/SpoolWatch.h"

namespace {

// "error N: text" of the connection's last error, then the hint for it.
void ShowError(std::ostream& out, const SAConnection& connection) {
  out << "error " << connection.LastErrorNumber() << ": " << connection.LastErrorText().ToUtf8() << "\n";
  if (const char* hint = HintForError(connection.LastErrorNumber())) out << "hint           " << hint << "\n";
}

int Verdict(std::ostream& out, bool bPassed) {
  out << "check          " << (bPassed ? "passed" : "failed") << "\n";
  return bPassed ? 0 : 1;
}

} // namespace

int CheckSettings(std::ostream& out) {
  const CIniFile iniFile;
  const SettingsReport report = InspectSettings(iniFile, ReadFallbackCredentials());
  out << FormatSettingsReport(report);
  bool bSpoolUsable = true;
  out << DescribeSpool(ModuleSpoolFolder(iniFile), bSpoolUsable);
  const DbSettings& settings = report.settings;

  const std::string target = platform::Utf16ToUtf8(DbConnectionText(SlotText(settings.addr), settings.port)) +
                             " as " + platform::Utf16ToUtf8(SlotText(settings.user));
  SAConnection connection;
  if (ConnectDb(&connection, settings.addr, settings.user, settings.pass, settings.port, settings.tls, settings.ca) !=
      1) {
    out << "connection     " << target << ": failed: ";
    ShowError(out, connection);
    return Verdict(out, false);
  }
  out << "connection     " << target << ": open\n";
  const std::string cipher = connection.TlsCipher().ToUtf8();
  out << "encryption     "
      << (cipher.empty() ? "none: the session is not encrypted (Ssl_cipher is empty)" : cipher + " (Ssl_cipher)")
      << "\n";

  if (!StoreProbeRow(connection)) {
    out << "probe row      the module's INSERT into seclog.SecLog011103 failed: ";
    ShowError(out, connection);
    return Verdict(out, false);
  }
  out << "probe row      inserted into seclog.SecLog011103 with the module's statement and rolled back\n";
  return Verdict(out, bSpoolUsable);
}
