#include "module/operator/Operator.h"

#include <iterator>
#include <utility>

#include "db/Database.h"
#include "db/FailureReason.h"
#include "db/SecLogRow.h"
#include "host/FixedText.h"
#include "module/DbSettings.h"
#include "module/GuidText.h"
#include "module/IniFile.h"
#include "module/Journal.h"
#include "module/SpoolSettings.h"
#include "platform/Com.h"

// The operator's copies of the module's names and widths are the module's own.
static_assert(ConnectionSettings::ADDR_WIDTH == std::size(DbSettings{}.addr));
static_assert(ConnectionSettings::USER_WIDTH == std::size(DbSettings{}.user));
static_assert(ConnectionSettings::PASS_WIDTH == std::size(DbSettings{}.pass));
static_assert(SPOOL_SECTION_NAME == SPOOL_SECTION);
static_assert(SPOOL_KEYS[0] == SPOOL_DIR_KEY && SPOOL_KEYS[1] == SPOOL_LIMIT_KEY);
static_assert(REASON_TEXT_PREFIX == FAILURE_REASON_PREFIX);
static_assert(SETTING_ERROR_TEXT_PREFIX == SETTING_ERROR_PREFIX);

FallbackLogin ReadFallbackLogin() {
  const FallbackCredentials credentials = ReadFallbackCredentials();
  return {std::u16string(SlotText(credentials.user)), std::u16string(SlotText(credentials.pass))};
}

CSettingsFile::CSettingsFile() : m_path(CIniFile().Path()) {}

CSettingsFile::CSettingsFile(const std::u16string& path) : m_path(CIniFile(path.c_str()).Path()) {}

void CSettingsFile::ReadText(const char16_t* key, const char16_t* fallback, char16_t* out, uint32_t capacity) const {
  CIniFile(m_path.c_str()).ReadText(key, fallback, out, capacity);
}

ConnectionSettings CSettingsFile::LoadConnectionSettings(const FallbackLogin& fallback) const {
  FallbackCredentials credentials{};
  CopyToSlot(credentials.user, fallback.user);
  CopyToSlot(credentials.pass, fallback.pass);
  DbSettings loaded{};
  LoadDbSettings(CIniFile(m_path.c_str()), credentials, loaded);
  ConnectionSettings settings;
  settings.addr = SlotText(loaded.addr);
  settings.port = loaded.port;
  settings.user = SlotText(loaded.user);
  settings.pass = SlotText(loaded.pass);
  settings.tls = SlotText(loaded.tls);
  settings.ca = SlotText(loaded.ca);
  return settings;
}

std::optional<std::filesystem::path> CSettingsFile::SpoolFolder() const {
  SpoolSettings settings{};
  LoadSpoolSettings(CIniFile(m_path.c_str()).Path(), settings);
  if (!settings.Enabled()) return std::nullopt;
  return std::filesystem::path(std::u16string(settings.dir));
}

SpoolContents InspectSpool(const std::filesystem::path& folder) {
  JournalContents journal = InspectJournal(folder);
  SpoolContents contents;
  contents.entries = journal.entries;
  contents.damagedEntries = journal.damagedEntries;
  contents.damagedBytes = journal.damagedBytes;
  contents.damagedFilesKept = journal.damagedFilesKept;
  contents.links = std::move(journal.links);
  return contents;
}

uint64_t CountSpooledRows(const std::filesystem::path& folder) { return CountWaitingEntries(folder); }

uint64_t SpooledBytes(const std::filesystem::path& folder) { return WaitingBytes(folder); }

std::filesystem::path SpoolLockFile(const std::filesystem::path& folder) { return JournalLockName(folder); }

std::filesystem::path SpoolDamagedFolder(const std::filesystem::path& folder) { return DamagedFolderName(folder); }

std::string SpoolPathText(const std::filesystem::path& path) { return PathText(path); }

std::u16string ConnectionText(const ConnectionSettings& settings) {
  return DbConnectionText(settings.addr, settings.port);
}

bool ConnectAsModule(SAConnection& connection, const ConnectionSettings& settings) {
  return ConnectDb(&connection, settings.addr.c_str(), settings.user.c_str(), settings.pass.c_str(), settings.port,
                   settings.tls.c_str(), settings.ca.c_str()) == 1;
}

const char16_t* RowStatement() { return INSERT_SEC_LOG_STATEMENT; }

std::u16string NewLogId() {
  platform::GUID guid{};
  platform::CoCreateGuid(&guid);
  char16_t id[GUID_TEXT_LENGTH + 1];
  GuidToText(guid, id);
  return std::u16string(id, GUID_TEXT_LENGTH);
}

bool IsSettingErrorNumber(int32_t errorNumber) { return IsSettingError(errorNumber); }
