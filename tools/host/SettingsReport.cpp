#include "tools/host/SettingsReport.h"

#include <fstream>
#include <string_view>

#include "module/FixedText.h"
#include "platform/Utf.h"

namespace {

constexpr uint32_t kProbeCapacity = 256;

// Two fallbacks no file value can equal both of: a key is in the file exactly
// when one of the two reads does not return its own fallback.
constexpr char16_t kProbeA[] = u"\x01probe-a";
constexpr char16_t kProbeB[] = u"\x01probe-b";

bool ProbeText(const CIniFile& iniFile, const char16_t* key, std::u16string& fileValue) {
  char16_t valueA[kProbeCapacity];
  char16_t valueB[kProbeCapacity];
  iniFile.ReadText(key, kProbeA, valueA, kProbeCapacity);
  iniFile.ReadText(key, kProbeB, valueB, kProbeCapacity);
  const std::u16string_view a(valueA);
  if (a == kProbeA && std::u16string_view(valueB) == kProbeB) return false;
  fileValue = a == kProbeA ? std::u16string(valueB) : std::u16string(a);
  return true;
}

const char* SourceName(SettingSource source, const char* fallbackName) {
  return source == SettingSource::File ? "from the settings file" : fallbackName;
}

std::string CutNote(size_t fileLength, size_t width) {
  if (fileLength < width) return "";
  return " (the file's " + std::to_string(fileLength) + " characters are cut to " + std::to_string(width - 1) + ")";
}

} // namespace

SettingsReport InspectSettings(const CIniFile& iniFile, const FallbackCredentials& fallback) {
  SettingsReport report;
  LoadDbSettings(iniFile, fallback, report.settings);
  const std::u16string_view path(iniFile.Path());
  report.settingsPath = platform::Utf16ToUtf8(path);
  report.bFileReadable = !path.empty() && std::ifstream(report.settingsPath).good();

  std::u16string value;
  if (ProbeText(iniFile, u"addr", value)) {
    report.addr = SettingSource::File;
    report.addrFileLength = value.size();
  }
  if (ProbeText(iniFile, u"port", value)) {
    report.port = SettingSource::File;
    report.portFileText = platform::Utf16ToUtf8(value);
  }
  if (ProbeText(iniFile, u"user", value)) {
    report.user = SettingSource::File;
    report.userFileLength = value.size();
  }
  if (ProbeText(iniFile, u"pass", value)) {
    report.pass = SettingSource::File;
    report.passFileLength = value.size();
  }
  return report;
}

std::string FormatSettingsReport(const SettingsReport& report) {
  std::string text;
  if (report.settingsPath.empty()) {
    text += "settings file  none: the executable's path is too long to derive one; every value is a fallback\n";
  } else if (report.bFileReadable) {
    text += "settings file  " + report.settingsPath + "\n";
  } else {
    text += "settings file  " + report.settingsPath + " (not found or unreadable: every value is a fallback)\n";
  }
  const DbSettings& settings = report.settings;
  text += "addr           " + platform::Utf16ToUtf8(SlotText(settings.addr)) + "  " +
          SourceName(report.addr, "fallback (the built-in address)") +
          CutNote(report.addrFileLength, std::size(settings.addr)) + "\n";
  text += "port           " + std::to_string(settings.port) + "  " +
          SourceName(report.port, "fallback (the built-in port)");
  if (report.port == SettingSource::File && report.portFileText != std::to_string(settings.port)) {
    text += " (the file's text \"" + report.portFileText + "\" reads as " + std::to_string(settings.port) + ")";
  }
  text += "\n";
  text += "user           " + platform::Utf16ToUtf8(SlotText(settings.user)) + "  " +
          SourceName(report.user, "fallback (QUARVELIN_DB_USER)") +
          CutNote(report.userFileLength, std::size(settings.user)) + "\n";
  text += std::string("pass           ") + (SlotText(settings.pass).empty() ? "empty" : "set") + "  " +
          SourceName(report.pass, "fallback (QUARVELIN_DB_PASSWORD)") +
          CutNote(report.passFileLength, std::size(settings.pass)) + "\n";
  return text;
}
