/*
 * Describes the spool folder before a run and waits for it to empty at the end of one.
 * DescribeSpool goes from the coarse question to the fine one: whether a folder is set, whether it
 * exists and can be used, and then what it holds and who has it locked. DrainSpool polls from
 * outside; the rows are removed elsewhere, so whatever empties the spool has to keep running
 * during the wait.
 */
#include "tools/host/SpoolWatch.h"

#include <chrono>
#include <string>

#include "module/operator/Operator.h"
#include "platform/FolderLock.h"
#include "platform/PrivateFolder.h"
#include "tools/host/StopSignals.h"

namespace {

// Padded to 15 columns, the width of the labels in the settings report.
const std::string LABEL = "spool          ";

// The line for a folder that is missing: the module makes it at load when
// the folder above it lets it.
std::string DescribeMissing(const std::filesystem::path& folder, const std::string& name, bool& bUsable) {
  // A bare name such as "spool" has no parent part, so the current directory is inspected instead.
  const std::filesystem::path parent = folder.has_parent_path() ? folder.parent_path() : ".";
  const platform::FolderCheck above = platform::InspectFolder(parent);
  // A parent open to others is accepted here, whereas the spool folder itself must be Ready.
  if (above.state == platform::FolderState::Ready || above.state == platform::FolderState::OpenToOthers) {
    return LABEL + name + ": does not exist yet; the module makes it at load, for its account alone\n";
  }
  bUsable = false;
  if (above.state == platform::FolderState::NotWritable) {
    return LABEL + name + ": does not exist, and the folder above it is not writable (" + above.detail + ")\n";
  }
  return LABEL + name + ": the folder above it does not exist or cannot be used (" + above.detail + ")\n";
}

} // namespace

std::optional<std::filesystem::path> ModuleSpoolFolder(const CSettingsFile& settingsFile) {
  return settingsFile.SpoolFolder();
}

std::string DescribeSpool(const std::optional<std::filesystem::path>& folder, bool& bUsable) {
  // Starts as true; each finding below that rules the folder out clears it.
  bUsable = true;
  if (!folder) return LABEL + "off (no [spool] dir)\n";
  const std::string name = SpoolPathText(*folder);
  const platform::FolderCheck state = platform::InspectFolder(*folder);
  // Handled before the general refusal, because a missing folder is still usable when it can be
  // made.
  if (state.state == platform::FolderState::Missing) return DescribeMissing(*folder, name, bUsable);
  if (state.state != platform::FolderState::Ready) {
    bUsable = false;
    return LABEL + name + ": " + platform::DescribeFolderCheck(state) + "\n";
  }
  const SpoolContents contents = InspectSpool(*folder);
  std::string text = LABEL + name + ": writable, " + std::to_string(contents.entries) + " rows waiting";
  if (contents.damagedEntries > 0) {
    text += ", " + std::to_string(contents.damagedEntries) + " damaged entries (" +
            std::to_string(contents.damagedBytes) + " bytes) among them";
  }
  text += "\n";
  if (contents.damagedFilesKept > 0) {
    text += LABEL + std::to_string(contents.damagedFilesKept) + " files with damage kept in " +
            SpoolPathText(SpoolDamagedFolder(*folder)) + "\n";
  }
  // A link clears bUsable even though the line above has already called the folder writable.
  for (const std::string& link : contents.links) {
    bUsable = false;
    text += LABEL + link + " is a link: the module refuses the folder\n";
  }
  const platform::LockHolder holder = platform::QueryLockHolder(SpoolLockFile(*folder));
  // A held lock is reported without clearing bUsable. A process id of 0 means the holder is not
  // known by number.
  if (holder.bHeld) {
    text += LABEL + "in use by " +
            (holder.nProcessId ? "process " + std::to_string(holder.nProcessId) : std::string("another process")) +
            "; a second process on this folder works without the spool\n";
  }
  return text;
}

// With seconds at 0 the loop is skipped and the present count returned at once.
uint64_t DrainSpool(const std::filesystem::path& folder, unsigned seconds, CStopSignals& signals) {
  // Sizes only while waiting: counting entries reads the whole journal.
  constexpr std::chrono::milliseconds LOOK{100};
  // The steady clock keeps the deadline in place when the system time is changed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (SpooledBytes(folder) > 0 && !signals.Stopped() && std::chrono::steady_clock::now() < end) {
    // The condition is never true, so it cannot end the pause early; the stop itself is tested
    // again by the loop.
    signals.WaitUntil([] { return false; }, LOOK);
  }
  // Counted once after the loop, which may have ended by timeout or stop with rows still waiting.
  return CountSpooledRows(folder);
}
