// The module's spool as the host sees it from outside: the folder the
// settings name, whether the module could use it, how many rows wait there.
// Nothing here writes to the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class CSettingsFile;
class CStopSignals;

// The spool folder that `settingsFile` names for the module; nothing when
// the spool is off.
std::optional<std::filesystem::path> ModuleSpoolFolder(const CSettingsFile& settingsFile);

// Lines for the check: the folder, whether it is writable, the rows waiting
// and the damage among them, damaged files kept, links the module would
// refuse, who holds the folder; or that the spool is off. `bUsable` is false
// when the module would refuse the folder or could not make it.
std::string DescribeSpool(const std::optional<std::filesystem::path>& folder, bool& bUsable);

// Waits until no row waits in `folder`, `seconds` pass or a stop is asked
// for; returns how many rows still wait.
uint64_t DrainSpool(const std::filesystem::path& folder, unsigned seconds, CStopSignals& signals);
