// An exclusive lock on a folder, held by one process at a time through a lock
// file inside it. The system releases it when the process ends, however it
// ends; a file left behind by a process that died holds nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Export.h"

namespace platform {

struct LockHolder {
  bool bHeld = false;
  int64_t nProcessId = 0; // the holder's, as it wrote it; 0 when unknown
};

class QV_PLATFORM_API CFolderLock {
public:
  enum class Result { Taken, Held, Failed };

  CFolderLock() = default;
  ~CFolderLock(); // releases it
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;

  // Takes the lock of `lockFile` (created, owner-only, when missing) without
  // waiting, and writes this process's id into it. Held when another open
  // lock of it exists, in this process or another; `holder` then says whose.
  // Failed when the file cannot be made or opened (`error` says why).
  Result Take(const std::filesystem::path& lockFile, LockHolder& holder, std::string& error);
  void Release();

private:
  intptr_t m_nHandle = -1;
};

// Who holds the lock of `lockFile`, without taking it and without creating
// the file: nobody when it is missing.
QV_PLATFORM_API LockHolder QueryLockHolder(const std::filesystem::path& lockFile);

} // namespace platform
