#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

namespace platform {

namespace {

constexpr int TRIES = 25;
constexpr useconds_t PAUSE_MICROSECONDS = 20000;

// The process id the holder wrote at the start of the file; 0 when none.
int64_t ReadHolder(int handle) {
  char digits[24] = {};
  const ssize_t read = pread(handle, digits, sizeof digits - 1, 0);
  int64_t pid = 0;
  if (read > 0) std::from_chars(digits, digits + read, pid);
  return pid > 0 ? pid : 0;
}

} // namespace

// flock() locks belong to the open file, not to the process: a second Take in
// the same process is refused as one from another process is, and closing any
// other handle of the file releases nothing.
CFolderLock::~CFolderLock() { Release(); }

CFolderLock::Result CFolderLock::Take(const std::filesystem::path& lockFile, LockHolder& holder, std::string& error) {
  Release();
  holder = {};
  const int handle = open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (handle < 0) {
    error = std::strerror(errno);
    return Result::Failed;
  }
  struct stat status {};
  if (fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(handle);
    error = "not a regular file";
    return Result::Failed;
  }
  // A check that looks at the lock holds it shared for an instant: a few
  // tries over a moment tell that from an owner.
  int tries = 0;
  while (flock(handle, LOCK_EX | LOCK_NB) != 0) {
    const int lockError = errno;
    if (lockError == EWOULDBLOCK && ++tries < TRIES) {
      usleep(PAUSE_MICROSECONDS);
      continue;
    }
    if (lockError == EWOULDBLOCK) {
      holder = {true, ReadHolder(handle)};
      close(handle);
      return Result::Held;
    }
    close(handle);
    error = std::strerror(lockError);
    return Result::Failed;
  }
  fchmod(handle, 0600);
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(handle, 0) != 0 || pwrite(handle, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    close(handle);
    error = std::strerror(errno);
    return Result::Failed;
  }
  m_nHandle = handle;
  return Result::Taken;
}

void CFolderLock::Release() {
  if (m_nHandle < 0) return;
  close(static_cast<int>(m_nHandle)); // releases the lock
  m_nHandle = -1;
}

LockHolder QueryLockHolder(const std::filesystem::path& lockFile) {
  const int handle = open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return {};
  LockHolder holder;
  if (flock(handle, LOCK_SH | LOCK_NB) != 0) {
    holder = {errno == EWOULDBLOCK, 0};
    if (holder.bHeld) holder.nProcessId = ReadHolder(handle);
  }
  close(handle); // releases the shared lock just taken, when it was
  return holder;
}

} // namespace platform
