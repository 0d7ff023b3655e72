// The module's spool as the host sees it from outside: the folder the
// settings name, whether it can be written, how many rows wait there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class CIniFile;
class CStopSignals;

// The spool folder that `iniFile` names for the module; nothing when the
// spool is off.
std::optional<std::filesystem::path> ModuleSpoolFolder(const CIniFile& iniFile);

// True when a file can be created in `folder`; the probe file is removed again
// and nothing is made when `folder` is missing.
bool SpoolFolderWritable(const std::filesystem::path& folder);

// One line for the check: the folder, whether it is writable, the rows
// waiting; or that the spool is off. A missing folder is not made (the module
// makes it at load): the line says whether the folder above it is writable.
// `bUsable` is false when the folder cannot be written or made.
std::string DescribeSpool(const std::optional<std::filesystem::path>& folder, bool& bUsable);

// Waits until no row waits in `folder`, `seconds` pass or a stop is asked
// for; returns how many rows still wait.
uint64_t DrainSpool(const std::filesystem::path& folder, unsigned seconds, CStopSignals& signals);
