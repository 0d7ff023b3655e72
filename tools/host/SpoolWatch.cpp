#include "tools/host/SpoolWatch.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <system_error>

#include "module/IniFile.h"
#include "module/Journal.h"
#include "module/SpoolSettings.h"
#include "tools/host/StopSignals.h"

std::optional<std::filesystem::path> ModuleSpoolFolder(const CIniFile& iniFile) {
  SpoolSettings settings{};
  LoadSpoolSettings(iniFile.Path(), settings);
  if (!settings.Enabled()) return std::nullopt;
  return std::filesystem::path(std::u16string(settings.dir));
}

namespace {

// The nearest folder at or above `folder` that exists: where the module's
// load would make the missing part.
std::filesystem::path NearestExisting(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path existing = std::filesystem::absolute(folder, error);
  while (!std::filesystem::exists(existing, error) && existing.has_relative_path()) existing = existing.parent_path();
  return existing;
}

} // namespace

bool SpoolFolderWritable(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::path probe = folder / (".check-" + std::to_string(getpid()));
  bool bWritten = false;
  {
    std::ofstream file(probe);
    bWritten = static_cast<bool>(file << "x") && static_cast<bool>(file.flush());
  }
  std::filesystem::remove(probe, error);
  return bWritten;
}

std::string DescribeSpool(const std::optional<std::filesystem::path>& folder, bool& bUsable) {
  bUsable = true;
  if (!folder) return "spool          off (no [spool] dir)\n";
  const std::string name = folder->string();
  std::error_code error;
  if (!std::filesystem::exists(*folder, error)) {
    const std::filesystem::path above = NearestExisting(*folder);
    if (!SpoolFolderWritable(above)) {
      bUsable = false;
      return "spool          " + name + ": missing, and cannot be made: " + above.string() +
             " is not a writable folder\n";
    }
    return "spool          " + name + ": missing; the module makes it when it loads (" + above.string() +
           " is writable)\n";
  }
  if (!SpoolFolderWritable(*folder)) {
    bUsable = false;
    return "spool          " + name + ": not writable\n";
  }
  return "spool          " + name + ": writable, " + std::to_string(CountWaitingEntries(*folder)) + " rows waiting\n";
}

uint64_t DrainSpool(const std::filesystem::path& folder, unsigned seconds, CStopSignals& signals) {
  // Sizes only while waiting: counting entries reads the whole journal.
  constexpr std::chrono::milliseconds kLook{100};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (WaitingBytes(folder) > 0 && !signals.Stopped() && std::chrono::steady_clock::now() < end) {
    signals.WaitUntil([] { return false; }, kLook);
  }
  return CountWaitingEntries(folder);
}
