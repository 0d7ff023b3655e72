/*
 * Loads the settings the way the module does, finds out for each value whether the file supplied
 * it, collects warnings and renders the result as text. InspectSettings fills the report in a set
 * order: loaded values, state of the file, sources found by probing, then the warnings, which
 * depend on what the earlier steps stored. FormatSettingsReport works from that finished report.
 * The effective values come from LoadConnectionSettings; probing adds the sources, the lengths
 * before cutting and the port's raw text.
 */
#include "tools/host/SettingsReport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>

#include "platform/ProfileReader.h"
#include "platform/Utf.h"
#include "tools/host/Account.h"

namespace {

// Units per probe buffer, terminator included, so a probed value and the lengths reported from it
// reach 255 at most.
constexpr uint32_t PROBE_CAPACITY = 256;

// Two fallbacks no file value can equal both of: a key is in the file exactly
// when one of the two reads does not return its own fallback.
constexpr char16_t PROBE_A[] = u"\x01probe-a";
constexpr char16_t PROBE_B[] = u"\x01probe-b";

// Reads the key twice with different fallbacks and returns false, leaving fileValue untouched,
// when both come back. A file value that happens to equal PROBE_A still counts as present, because
// the second read then returns that value and not PROBE_B.
bool ProbeText(const CSettingsFile& settingsFile, const char16_t* key, std::u16string& fileValue) {
  char16_t valueA[PROBE_CAPACITY];
  char16_t valueB[PROBE_CAPACITY];
  settingsFile.ReadText(key, PROBE_A, valueA, PROBE_CAPACITY);
  settingsFile.ReadText(key, PROBE_B, valueB, PROBE_CAPACITY);
  const std::u16string_view a(valueA);
  if (a == PROBE_A && std::u16string_view(valueB) == PROBE_B) return false;
  // When the first read equals PROBE_A, the second is known to hold the file's text, so that one
  // is taken.
  fileValue = a == PROBE_A ? std::u16string(valueB) : std::u16string(a);
  return true;
}

// The keys something reads, by section: the database settings' and the
// spool's, as the module names them.
struct KnownSection {
  std::u16string_view name;
  std::span<const std::u16string_view> keys;
};
const KnownSection KNOWN_SECTIONS[] = {
    {CONNECTION_SECTION, CONNECTION_KEYS},
    {SPOOL_SECTION_NAME, SPOOL_KEYS},
};

// Folds ASCII letters alone, so "TLS" matches "tls" while other letters must match exactly.
// Passing both end iterators makes std::equal compare lengths too: "add" does not match "addr".
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  const auto fold = [](char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// The result points into KNOWN_SECTIONS and stays valid for the whole run; null means that nothing
// reads the section.
const KnownSection* FindSection(std::u16string_view name) {
  for (const KnownSection& section : KNOWN_SECTIONS) {
    if (EqualsIgnoringCase(section.name, name)) return &section;
  }
  return nullptr;
}

// An entry with an empty key stands for the section itself. A key inside an unknown section gets
// no warning of its own, since the section's entry already gave one: [sqlcon] with addr=h yields a
// single warning.
void WarnAboutUnreadKeys(const char16_t* path, std::vector<std::string>& warnings) {
  for (const platform::ProfileKey& entry : platform::ListProfileKeys(path)) {
    const std::string section = platform::Utf16ToUtf8(entry.section);
    const std::string key = platform::Utf16ToUtf8(entry.key);
    const KnownSection* known = FindSection(entry.section);
    if (entry.key.empty()) {
      if (!known) warnings.push_back("section [" + section + "] is not read by the module (a misspelled [sqlconn]?)");
    } else if (entry.section.empty()) {
      warnings.push_back("key " + key + " lies before any section and is not read");
    } else if (known && std::none_of(known->keys.begin(), known->keys.end(),
                                     [&](std::u16string_view name) { return EqualsIgnoringCase(name, entry.key); })) {
      warnings.push_back("key " + key + " in [" + section + "] is not read by the module (a misspelled key?)");
    }
  }
}

// What _wtol takes for a number: blanks, an optional sign, then a digit.
bool ReadsAsNumber(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  size_t digit = start;
  if (text[digit] == '+' || text[digit] == '-') ++digit;
  return digit < text.size() && text[digit] >= '0' && text[digit] <= '9';
}

// Judges the effective values, fallbacks included. The caller passes report.warnings as the second
// argument, so this function must not read the warnings through report while it appends to them.
void WarnAboutValues(const SettingsReport& report, std::vector<std::string>& warnings) {
  const ConnectionSettings& settings = report.settings;
  // Tested before the range, because text such as "abc" loads as port 0 and would otherwise be
  // reported as out of range instead of as text that is no number. A fallback port has no file
  // text to judge and goes straight to the range test.
  if (report.port == SettingSource::File && !ReadsAsNumber(report.portFileText)) {
    warnings.push_back("port \"" + report.portFileText + "\" is not a number: the module reads it as " +
                       std::to_string(settings.port) + " and cannot connect");
  } else if (!report.PortUsable()) {
    warnings.push_back("port " + std::to_string(settings.port) + " lies outside 1-65535: the module cannot connect");
  }
  if (settings.user.empty()) {
    warnings.push_back("the user is empty: the client then logs in as the name of the operating system's user");
  }
  const std::u16string_view tls = settings.tls;
  const bool bVerify = EqualsIgnoringCase(tls, u"verify");
  // An empty tls is let through without a warning, unlike any other word outside the three.
  if (!bVerify && !EqualsIgnoringCase(tls, u"on") && !EqualsIgnoringCase(tls, u"off") && !tls.empty()) {
    warnings.push_back("tls=" + platform::Utf16ToUtf8(tls) + " is none of off, on, verify: every connect fails");
  }
  const std::u16string_view ca = settings.ca;
  if (!ca.empty() && !bVerify) warnings.push_back("ca is read only with tls=verify");
  // The CA file is merely opened, not parsed, so a readable file that holds no certificate raises
  // no warning here.
  if (!ca.empty() && bVerify && !std::ifstream(platform::Utf16ToUtf8(ca)).good()) {
    warnings.push_back("the CA file " + platform::Utf16ToUtf8(ca) + " cannot be read");
  }
}

// Group or other users may read the file, and with it the password.
void WarnAboutAccess(const std::string& path, std::vector<std::string>& warnings) {
  std::error_code error;
  const std::filesystem::perms permissions = std::filesystem::status(path, error).permissions();
  // When the permissions cannot be fetched there is nothing to judge, so no warning is given.
  if (error) return;
  using std::filesystem::perms;
  // Either bit is enough: mode 0640 and mode 0604 both warn, 0600 does not.
  if ((permissions & (perms::group_read | perms::others_read)) != perms::none) {
    warnings.push_back("the settings file can be read by other users, and with it the password: chmod 600 " + path);
  }
}

const char* SourceName(SettingSource source, const char* fallbackName) {
  return source == SettingSource::File ? "from the settings file" : fallbackName;
}

// Gives the text that follows the path on the first line of the report. For an unreadable file it
// also carries a second "fix" line, whose label is padded to the same 15 columns as the other
// rows.
std::string FileStateNote(const SettingsReport& report) {
  switch (report.fileState) {
  case platform::ProfileFileState::Readable:
    return "";
  case platform::ProfileFileState::Unreadable:
    return " (permission denied for the account " + report.account +
           ": every value is a fallback)\nfix            as an administrator, give the file to the account that runs "
           "the log server: " +
           OwnerOnlyCommand(report.settingsPath, report.account);
  case platform::ProfileFileState::Missing:
    break;
  }
  if (report.examplePath.empty()) return " (not found: every value is a fallback)";
  return " (not found: every value is a fallback; start one from " + report.examplePath + ")";
}

// The width counts the terminator, so a slot of 64 holds 63 characters: a length of 63 gives no
// note, 70 gives "70 characters are cut to 63". A fallback keeps length 0 and so gets no note.
std::string CutNote(size_t fileLength, size_t width) {
  if (fileLength < width) return "";
  return " (the file's " + std::to_string(fileLength) + " characters are cut to " + std::to_string(width - 1) + ")";
}

} // namespace

SettingsReport InspectSettings(const CSettingsFile& settingsFile, const FallbackLogin& fallback) {
  SettingsReport report;
  report.settings = settingsFile.LoadConnectionSettings(fallback);
  const std::u16string_view path(settingsFile.Path());
  report.settingsPath = platform::Utf16ToUtf8(path);
  report.fileState = platform::GetProfileFileState(settingsFile.Path().c_str());
  // The account is looked up just for this state, the one in which FileStateNote prints it.
  if (report.fileState == platform::ProfileFileState::Unreadable) report.account = CurrentAccountName();
  if (report.fileState == platform::ProfileFileState::Missing && !path.empty()) {
    std::error_code error;
    // Replaces the extension ".ini", so sqlconn.ini becomes sqlconn.ini.example in the same
    // folder.
    const std::filesystem::path example = std::filesystem::path(report.settingsPath).replace_extension(".ini.example");
    // The error_code overload keeps a failed lookup from throwing; examplePath then stays empty
    // and the report leaves out the hint.
    if (std::filesystem::is_regular_file(example, error)) report.examplePath = example.string();
  }

  // Shared by the probes below. A probe that finds no key leaves the previous key's text in it, so
  // it may be read only inside a successful branch.
  std::u16string value;
  if (ProbeText(settingsFile, u"addr", value)) {
    report.addr = SettingSource::File;
    report.addrFileLength = value.size();
  }
  if (ProbeText(settingsFile, u"port", value)) {
    report.port = SettingSource::File;
    report.portFileText = platform::Utf16ToUtf8(value);
  }
  if (ProbeText(settingsFile, u"user", value)) {
    report.user = SettingSource::File;
    report.userFileLength = value.size();
  }
  if (ProbeText(settingsFile, u"pass", value)) {
    report.pass = SettingSource::File;
    report.passFileLength = value.size();
  }
  // For tls and ca just the source matters, so the probed text is dropped.
  if (ProbeText(settingsFile, u"tls", value)) report.tls = SettingSource::File;
  if (ProbeText(settingsFile, u"ca", value)) report.ca = SettingSource::File;

  // Both checks look at the file itself and would have nothing to report on when it is missing or
  // unreadable.
  if (report.FileReadable()) {
    WarnAboutUnreadKeys(settingsFile.Path().c_str(), report.warnings);
    WarnAboutAccess(report.settingsPath, report.warnings);
  }
  // Runs without a readable file as well, since fallbacks can also be unusable, such as an empty
  // user. It must follow the probes, because it reads the port's source and file text.
  WarnAboutValues(report, report.warnings);
  return report;
}

std::string FormatSettingsReport(const SettingsReport& report) {
  std::string text;
  if (report.settingsPath.empty()) {
    text += "settings file  none: the executable's path is too long to derive one; every value is a fallback\n";
  } else {
    text += "settings file  " + report.settingsPath + FileStateNote(report) + "\n";
  }
  const ConnectionSettings& settings = report.settings;
  text += "addr           " + platform::Utf16ToUtf8(settings.addr) + "  " +
          SourceName(report.addr, "fallback (the built-in address)") +
          CutNote(report.addrFileLength, ConnectionSettings::ADDR_WIDTH) + "\n";
  text += "port           " + std::to_string(settings.port) + "  " +
          SourceName(report.port, "fallback (the built-in port)");
  // Compares text, not numbers, so the note appears whenever the file's spelling differs from the
  // loaded value: "03307" is shown as reading as 3307.
  if (report.port == SettingSource::File && report.portFileText != std::to_string(settings.port)) {
    text += " (the file's text \"" + report.portFileText + "\" reads as " + std::to_string(settings.port) + ")";
  }
  text += "\n";
  text += "user           " + platform::Utf16ToUtf8(settings.user) + "  " +
          SourceName(report.user, "fallback (QUARVELIN_DB_USER)") +
          CutNote(report.userFileLength, ConnectionSettings::USER_WIDTH) + "\n";
  // Prints whether the password is empty, its source and perhaps its length when cut. The value
  // itself must stay out of this text.
  text += std::string("pass           ") + (settings.pass.empty() ? "empty" : "set") + "  " +
          SourceName(report.pass, "fallback (QUARVELIN_DB_PASSWORD)") +
          CutNote(report.passFileLength, ConnectionSettings::PASS_WIDTH) + "\n";
  text += "tls            " + platform::Utf16ToUtf8(settings.tls) + "  " +
          SourceName(report.tls, "fallback (off)") + "\n";
  if (report.ca == SettingSource::File) text += "ca             " + platform::Utf16ToUtf8(settings.ca) + "\n";
  for (const std::string& warning : report.warnings) text += "warning        " + warning + "\n";
  return text;
}
