// A folder that belongs to the account that runs the process: made with
// access for that account alone whatever the process's file-mode mask, and
// refused when it exists but others could change what is in it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/Export.h"

namespace platform {

enum class FolderState {
  Ready,         // a folder this process may use
  Missing,       // not there (Inspect only: Prepare makes it)
  MissingParent, // the folder above it does not exist: nothing is made
  NotAFolder,    // something else has its name
  OpenToOthers,  // others than its owner may write in it
  NotWritable,   // this process may not write in it (rights, a read-only mount)
  Failed,        // any other error
};

struct FolderCheck {
  FolderState state = FolderState::Failed;
  std::string detail; // what the system said, for the texts; empty when Ready
};

// Makes `folder` (its last part only) private to this account when it is
// missing, then checks it as InspectFolder does. Writes nothing else.
QV_PLATFORM_API FolderCheck PreparePrivateFolder(const std::filesystem::path& folder);

// Checks `folder` without changing anything.
QV_PLATFORM_API FolderCheck InspectFolder(const std::filesystem::path& folder);

// A line of text for `check`: what is wrong, empty when Ready.
QV_PLATFORM_API std::string DescribeFolderCheck(const FolderCheck& check);

} // namespace platform
