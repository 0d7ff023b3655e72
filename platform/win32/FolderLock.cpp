/*
 * Lets one holder at a time own a folder through a lock file, and tells others the holder's
 * process id. Take opens the file, locks a byte range exclusively, writes its id at the start and
 * keeps the handle until Release. QueryLockHolder probes the same range with a shared lock, so
 * what counts is the lock itself: an id left in an unlocked file means nothing.
 */
#include "platform/FolderLock.h"

#include "platform/win32/WindowsApi.h"

#include <charconv>
#include <string>

namespace platform {

namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The lock covers one byte far past the file's end, so that the process id
// at its start stays readable by others while it is held.
constexpr DWORD LOCK_OFFSET_HIGH = 1;
constexpr int TRIES = 25;
constexpr DWORD PAUSE_MILLISECONDS = 20;

bool LockRange(HANDLE handle, DWORD flags) {
  OVERLAPPED at{};
  // A high part of 1 puts the locked byte at offset 4294967296; locking past the end is allowed
  // and does not grow the file.
  at.OffsetHigh = LOCK_OFFSET_HIGH;
  return LockFileEx(handle, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

void UnlockRange(HANDLE handle) {
  OVERLAPPED at{};
  at.OffsetHigh = LOCK_OFFSET_HIGH;
  UnlockFileEx(handle, 0, 1, 0, &at);
}

int64_t ReadHolder(HANDLE handle) {
  char digits[24] = {};
  OVERLAPPED at{};
  DWORD read = 0;
  if (!ReadFile(handle, digits, sizeof digits - 1, &read, &at)) return 0;
  int64_t pid = 0;
  // Parsing stops at the first character that is no digit, so "4711\n" gives 4711; an empty file
  // leaves 0.
  std::from_chars(digits, digits + read, pid);
  return pid > 0 ? pid : 0;
}

HANDLE OpenLockFile(const std::filesystem::path& lockFile, DWORD access, DWORD disposition) {
  // Without FILE_SHARE_DELETE nobody can delete or rename the file while a handle is open, so a
  // second lock file cannot take its name.
  const HANDLE handle = CreateFileW(lockFile.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    CloseHandle(handle);
    // Set after CloseHandle, because Take reports GetLastError when the open fails.
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

} // namespace

CFolderLock::~CFolderLock() { Release(); }

CFolderLock::Result CFolderLock::Take(const std::filesystem::path& lockFile, LockHolder& holder, std::string& error) {
  Release();
  holder = {};
  const HANDLE handle = OpenLockFile(lockFile, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "Windows error " + std::to_string(GetLastError());
    return Result::Failed;
  }
  int tries = 0;
  while (!LockRange(handle, LOCKFILE_EXCLUSIVE_LOCK)) {
    const DWORD lockError = GetLastError();
    // A query's shared lock also blocks an exclusive one for a moment. 25 tries with 24 pauses of
    // 20 ms wait about half a second before the answer is Held.
    if (lockError == ERROR_LOCK_VIOLATION && ++tries < TRIES) {
      Sleep(PAUSE_MILLISECONDS);
      continue;
    }
    if (lockError == ERROR_LOCK_VIOLATION) {
      holder = {true, ReadHolder(handle)};
      CloseHandle(handle);
      return Result::Held;
    }
    CloseHandle(handle);
    error = "Windows error " + std::to_string(lockError);
    return Result::Failed;
  }
  const std::string pid = std::to_string(GetCurrentProcessId()) + "\n";
  LARGE_INTEGER start{};
  DWORD written = 0;
  // The old id is cut off first; otherwise a shorter new one would leave its last digits behind.
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle) ||
      !WriteFile(handle, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr) || written != pid.size()) {
    error = "Windows error " + std::to_string(GetLastError());
    CloseHandle(handle);
    return Result::Failed;
  }
  m_nHandle = reinterpret_cast<intptr_t>(handle);
  return Result::Taken;
}

void CFolderLock::Release() {
  if (m_nHandle < 0) return;
  // Unlocked explicitly, since Windows does not promise how soon closing a handle frees its locks.
  UnlockRange(AsHandle(m_nHandle));
  CloseHandle(AsHandle(m_nHandle));
  m_nHandle = -1;
}

LockHolder QueryLockHolder(const std::filesystem::path& lockFile) {
  const HANDLE handle = OpenLockFile(lockFile, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return {};
  LockHolder holder;
  // With no exclusive flag the lock is shared, so queries do not block one another.
  if (LockRange(handle, 0)) {
    UnlockRange(handle);
  } else if (GetLastError() == ERROR_LOCK_VIOLATION) {
    holder = {true, ReadHolder(handle)};
  }
  CloseHandle(handle);
  return holder;
}

} // namespace platform
