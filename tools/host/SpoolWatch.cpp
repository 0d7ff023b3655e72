/*
 * Looks at the module's spool folder from the host: finds it through the module's own settings
 * loader, probes it by writing, describes it in one line and waits for it to empty. The waiting
 * polls the journal's size and counts rows only once at the end.
 */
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

bool SpoolFolderWritable(const std::filesystem::path& folder) {
  std::error_code error;
  // A failure here is not examined: if the folder is missing after this, the probe below cannot be
  // written and the answer is false.
  std::filesystem::create_directories(folder, error);
  // The process id keeps two processes that check the same folder from sharing a probe file.
  const std::filesystem::path probe = folder / (".check-" + std::to_string(getpid()));
  bool bWritten = false;
  {
    std::ofstream file(probe);
    // The flush makes the buffered byte reach the file now, so a write that fails, as on a full
    // disk, shows in the result.
    bWritten = static_cast<bool>(file << "x") && static_cast<bool>(file.flush());
  }
  std::filesystem::remove(probe, error);
  return bWritten;
}

std::string DescribeSpool(const std::optional<std::filesystem::path>& folder, bool& bUsable) {
  // A spool that is off counts as usable; only a failed probe clears this.
  bUsable = true;
  if (!folder) return "spool          off (no [spool] dir)\n";
  const std::string name = folder->string();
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
    // The condition never holds, so this is a pause of 100 ms that a stop request cuts short. With
    // `seconds` 0 the loop is not entered.
    signals.WaitUntil([] { return false; }, kLook);
  }
  return CountWaitingEntries(folder);
}
