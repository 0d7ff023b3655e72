#include "tools/host/CheckCommand.h"

#include <filesystem>
#include <string>

#include "module/operator/Operator.h"
#include "platform/ExecutablePath.h"
#include "platform/Utf.h"
#include "saclient/SAConnection.h"
#include "tools/host/CheckHints.h"
#include "tools/host/ProbeRow.h"
#include "tools/host/SettingsReport.h"
#include "tools/host/SpoolWatch.h"

namespace {

constexpr uint32_t EXECUTABLE_PATH_CAPACITY = 4096;

// The schema of an installed tree (PREFIX/lib/quarvelin/quarvelin-host beside
// PREFIX/share/quarvelin/sql/seclog.sql), else its place in the source tree.
std::string SchemaPath() {
  char16_t executable[EXECUTABLE_PATH_CAPACITY] = {};
  platform::GetModuleFileName(executable, EXECUTABLE_PATH_CAPACITY);
  if (executable[0] == 0) return "sql/seclog.sql";
  const std::filesystem::path installed =
      std::filesystem::path(platform::Utf16ToUtf8(executable)).parent_path().parent_path().parent_path() /
      "share/quarvelin/sql/seclog.sql";
  std::error_code error;
  if (!std::filesystem::is_regular_file(installed, error)) return "sql/seclog.sql";
  const std::filesystem::path normal = std::filesystem::weakly_canonical(installed, error);
  return (error ? installed : normal).string();
}

HintContext HintContextFor(const SettingsReport& report) {
  HintContext context;
  context.schemaPath = SchemaPath();
  context.bUserEmpty = report.settings.user.empty();
  const std::u16string_view addr = report.settings.addr;
  context.bLocalServer = addr == u"localhost" || addr == u"127.0.0.1" || addr == u"::1";
  return context;
}

// "error N: text" of the connection's last error, then the hint for it.
void ShowError(std::ostream& err, const SAConnection& connection, const SettingsReport& report) {
  const int32_t number = connection.LastErrorNumber();
  err << "error " << number << ": " << connection.LastErrorText().ToUtf8() << "\n";
  err << "hint           " << HintForError(number, HintContextFor(report)) << "\n";
}

// A failure goes to standard error, after what the report wrote so far.
std::ostream& Failure(std::ostream& out, std::ostream& err) {
  out.flush();
  return err;
}

int Verdict(std::ostream& out, std::ostream& err, bool bPassed) {
  (bPassed ? out : Failure(out, err)) << "check          " << (bPassed ? "passed" : "failed") << "\n";
  return bPassed ? 0 : 1;
}

// Settings the module cannot connect with at all: said instead of the
// client's error for them.
const char* WhyNotTried(const SettingsReport& report) {
  if (report.fileState == platform::ProfileFileState::Unreadable) return "the settings file may not be read";
  if (!report.PortUsable()) return "the port lies outside 1-65535";
  return nullptr;
}

} // namespace

int CheckSettings(std::ostream& out, std::ostream& err) {
  const CSettingsFile settingsFile;
  const SettingsReport report = InspectSettings(settingsFile, ReadFallbackLogin());
  out << FormatSettingsReport(report);
  bool bSpoolUsable = true;
  out << DescribeSpool(ModuleSpoolFolder(settingsFile), bSpoolUsable);
  const ConnectionSettings& settings = report.settings;

  const std::string target =
      platform::Utf16ToUtf8(ConnectionText(settings)) + " as " + platform::Utf16ToUtf8(settings.user);
  if (const char* why = WhyNotTried(report)) {
    Failure(out, err) << "connection     " << target << ": not tried: " << why << " (see above)\n";
    return Verdict(out, err, false);
  }
  SAConnection connection;
  if (!ConnectAsModule(connection, settings)) {
    Failure(out, err) << "connection     " << target << ": failed: ";
    ShowError(err, connection, report);
    return Verdict(out, err, false);
  }
  out << "connection     " << target << ": open\n";
  const std::string cipher = connection.TlsCipher().ToUtf8();
  out << "encryption     "
      << (cipher.empty() ? "none: the session is not encrypted (Ssl_cipher is empty)" : cipher + " (Ssl_cipher)")
      << "\n";

  if (!StoreProbeRow(connection)) {
    Failure(out, err) << "probe row      the module's INSERT into seclog.SecLog011103 failed: ";
    ShowError(err, connection, report);
    return Verdict(out, err, false);
  }
  out << "probe row      inserted into seclog.SecLog011103 with the module's statement and rolled back\n";
  return Verdict(out, err, bSpoolUsable);
}
