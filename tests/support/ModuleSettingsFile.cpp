#include "tests/support/ModuleSettingsFile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "module/IniFile.h"
#include "platform/ExecutablePath.h"
#include "platform/Utf.h"

namespace testdb {

void WriteModuleSettingsFor(const TestDbSettings& settings, const std::string& spoolFolder) {
  char16_t executable[SETTINGS_PATH_CAPACITY] = {};
  platform::GetModuleFileName(executable, SETTINGS_PATH_CAPACITY);
  char16_t path[SETTINGS_PATH_CAPACITY];
  if (!BuildSettingsPath(executable, platform::PATH_SEPARATOR, path)) {
    throw std::runtime_error("no settings path for this test executable");
  }
  const std::filesystem::path file(platform::Utf16ToUtf8(path));
  std::filesystem::create_directories(file.parent_path());
  const std::filesystem::path temporary = file.string() + "." + std::to_string(getpid());
  {
    std::ofstream out(temporary);
    out << "[sqlconn]\naddr=" << settings.host << "\nport=" << settings.port << "\nuser=" << settings.user
        << "\npass=" << settings.password << "\n";
    if (!spoolFolder.empty()) out << "[spool]\ndir=" << spoolFolder << "\n";
  }
  std::filesystem::permissions(temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::rename(temporary, file);
}

} // namespace testdb
