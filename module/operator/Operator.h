// The module's operator interface: what a host's operator commands read of
// the module beyond the contract in host/. The reference host's settings
// report, its view of the spool, its probe row and its reading of the
// module's debugger texts come through this folder alone (Operator.h and the
// spool's texts, SpoolTexts.h), never through the module's other headers.
//
// Every answer is given by the module's own code, so an operator sees what
// the module will do. Nothing here writes to the settings file or the spool
// folder. It is linked into a host from the module's static core (a copy of
// its own, apart from the module the host loads); the module's five exports
// stay the library's only entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "module/operator/SpoolTexts.h"

class SAConnection;

// The settings.

// The debugger text for a settings file that exists but may not be read by the
// account the host runs as; the file's path follows it.
inline constexpr std::u16string_view SETTINGS_UNREADABLE_TEXT =
    u"sqlconn.ini exists but may not be read, so every setting is a fallback: ";

// The database settings exactly as the module loads them, each text as the
// module keeps it (already cut to its slot: at most width - 1 units).
struct ConnectionSettings {
  static constexpr size_t ADDR_WIDTH = 64;
  static constexpr size_t USER_WIDTH = 32;
  static constexpr size_t PASS_WIDTH = 32;

  std::u16string addr;
  int32_t port = 0;
  std::u16string user;
  std::u16string pass; // never traced, shown or written anywhere
  std::u16string tls;
  std::u16string ca;
};

// The login the module falls back to when the file names none:
// QUARVELIN_DB_USER and QUARVELIN_DB_PASSWORD, empty when unset.
struct FallbackLogin {
  std::u16string user;
  std::u16string pass;
};
FallbackLogin ReadFallbackLogin();

// The settings file as the module finds and reads it.
class CSettingsFile {
public:
  // The file the module reads: Config/sqlconn.ini two folders above the
  // process's main executable (an empty path when none can be derived).
  CSettingsFile();
  // A given settings file, its path kept as the module keeps it (up to 259
  // units, up to a zero).
  explicit CSettingsFile(const std::u16string& path);

  const std::u16string& Path() const { return m_path; }

  // The value text of `key` in section sqlconn, or `fallback`, cut to
  // capacity - 1 units and terminated, read as the module reads it.
  void ReadText(const char16_t* key, const char16_t* fallback, char16_t* out, uint32_t capacity) const;

  // What the module connects with: addr, port, user, pass, tls and ca, with
  // the module's fallbacks for missing keys.
  ConnectionSettings LoadConnectionSettings(const FallbackLogin& fallback) const;

  // The spool folder the file names; nothing when the spool is off.
  std::optional<std::filesystem::path> SpoolFolder() const;

private:
  std::u16string m_path;
};

// The sections and keys the module reads, for telling typos apart.
inline constexpr std::u16string_view CONNECTION_SECTION = u"sqlconn";
inline constexpr std::u16string_view CONNECTION_KEYS[] = {u"addr", u"port", u"user", u"pass", u"tls", u"ca"};
inline constexpr std::u16string_view SPOOL_SECTION_NAME = u"spool";
inline constexpr std::u16string_view SPOOL_KEYS[] = {u"dir", u"limit_mb"};

// The spool, read from outside: any process may call these, and none of them
// writes to the folder.

struct SpoolContents {
  uint64_t entries = 0;          // whole entries: rows still waiting
  uint64_t damagedEntries = 0;   // entries in damaged regions
  uint64_t damagedBytes = 0;
  uint64_t damagedFilesKept = 0; // files in the folder for damaged files
  std::vector<std::string> links; // names in the folder that are links: refused at load
};
SpoolContents InspectSpool(const std::filesystem::path& folder);

// How many rows wait in `folder`; reads every journal file.
uint64_t CountSpooledRows(const std::filesystem::path& folder);
// The bytes waiting in `folder`, from the files' sizes alone: 0 when nothing
// waits.
uint64_t SpooledBytes(const std::filesystem::path& folder);

// The folder's lock file (platform/FolderLock.h tells its holder) and the
// folder damaged files are kept in.
std::filesystem::path SpoolLockFile(const std::filesystem::path& folder);
std::filesystem::path SpoolDamagedFolder(const std::filesystem::path& folder);

// A path as UTF-8 text, as the spool's own texts name it.
std::string SpoolPathText(const std::filesystem::path& path);

// The database as the module meets it.

// The connection text the module builds from `settings` ("addr:port", or
// the address's own port).
std::u16string ConnectionText(const ConnectionSettings& settings);
// Connects `connection` as the module does; on failure the connection's last
// error holds the reason.
bool ConnectAsModule(SAConnection& connection, const ConnectionSettings& settings);

// The module's INSERT of one row, with its twelve parameters in the module's
// order, and a new log Id as the module makes one (36 characters).
const char16_t* RowStatement(); // zero-terminated
std::u16string NewLogId();

// The row writer's debugger texts for a connection that could not be opened
// and for an insert or commit that failed. The row's further texts follow on
// the same thread: for an insert its statement's rendering, then the reason.
inline constexpr char16_t CONNECT_FAILURE_TEXT[] = u"InsertLog SecLog011103 \u8FDE\u63A5\u6570\u636E\u5E93\u5931\u8D25!";
inline constexpr char16_t INSERT_FAILURE_TEXT[] = u"SecLog011103 \u63D2\u5165\u6570\u636E\u5E93\u5931\u8D25";

// The debugger texts that give a failure's reason: the prefix, then the
// error number and message; a setting error is named by a second text.
inline constexpr std::u16string_view REASON_TEXT_PREFIX = u"SecLog011103 database error ";
inline constexpr std::u16string_view SETTING_ERROR_TEXT_PREFIX = u"SecLog011103 setting error ";
// Whether an error number is one that waiting does not mend (a refused login,
// an unknown host, a refused TLS handshake, ...).
bool IsSettingErrorNumber(int32_t errorNumber);
