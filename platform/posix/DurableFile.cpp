/*
 * Wraps one POSIX descriptor for files whose contents and names must survive a crash. Opening a
 * file first closes the one held, and m_nHandle is set only once every check has passed, so a
 * failed open leaves the object closed. Written data is made durable by a separate Flush, while
 * creating, moving and removing also flush the folder that holds the name.
 */
#include "platform/DurableFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

constexpr mode_t OWNER_ONLY = 0600;

// Makes the folder's entry of a new, renamed or removed file durable.
bool FlushFolder(const std::filesystem::path& file) {
  // A bare name such as "a.log" has no parent path; its entry lives in the current folder.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return false;
  const bool flushed = fsync(handle) == 0;
  close(handle);
  return flushed;
}

// A regular file opened without following a link; -1 otherwise.
int OpenRegular(const std::filesystem::path& path, int flags) {
  const int handle = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return -1;
  struct stat status {};
  // Asking the open handle rather than the path means the file checked is the very file that will
  // be used.
  if (fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(handle);
    return -1;
  }
  return handle;
}

} // namespace

CDurableFile::~CDurableFile() { Close(); }

bool CDurableFile::Create(const std::filesystem::path& path) {
  Close();
  // O_EXCL fails on any existing name, so the unlink below can only follow a creation made here.
  const int handle = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, OWNER_ONLY);
  if (handle < 0) return false;
  // The mode given to open is narrowed by the process's mask; this is not.
  if (fchmod(handle, OWNER_ONLY) != 0 || fsync(handle) != 0 || !FlushFolder(path)) {
    close(handle);
    unlink(path.c_str());
    return false;
  }
  m_nHandle = handle;
  return true;
}

bool CDurableFile::OpenToWrite(const std::filesystem::path& path) {
  Close();
  const int handle = OpenRegular(path, O_RDWR);
  if (handle < 0) return false;
  m_nHandle = handle;
  return true;
}

bool CDurableFile::OpenToRead(const std::filesystem::path& path) {
  Close();
  const int handle = OpenRegular(path, O_RDONLY);
  if (handle < 0) return false;
  m_nHandle = handle;
  return true;
}

void CDurableFile::Close() {
  if (m_nHandle < 0) return;
  close(static_cast<int>(m_nHandle));
  m_nHandle = -1;
}

bool CDurableFile::Append(const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    // write may take less than it was given: if 4 of 10 bytes go out, the next round sends the
    // other 6. A signal before any byte was written just repeats the call. On false, part of the
    // data may already be in the file.
    const ssize_t written = write(static_cast<int>(m_nHandle), next, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool CDurableFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = pwrite(static_cast<int>(m_nHandle), next, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    offset += static_cast<uint64_t>(written);
    size -= static_cast<size_t>(written);
  }
  return true;
}

// fdatasync also writes the metadata needed to read the data back, such as a changed size, but may
// leave out timestamps.
bool CDurableFile::Flush() { return fdatasync(static_cast<int>(m_nHandle)) == 0; }

bool CDurableFile::Truncate(uint64_t size) {
  return ftruncate(static_cast<int>(m_nHandle), static_cast<off_t>(size)) == 0;
}

// Gives fewer bytes than asked only at the end of the file: 20 bytes wanted at offset 90 of a
// 100-byte file read 10, then 0, and return 10. An error gives -1 even if earlier rounds read
// something.
int64_t CDurableFile::ReadAt(uint64_t offset, void* out, size_t size) const {
  size_t done = 0;
  while (done < size) {
    const ssize_t read = pread(static_cast<int>(m_nHandle), static_cast<char*>(out) + done, size - done,
                               static_cast<off_t>(offset + done));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return -1;
    if (read == 0) break;
    done += static_cast<size_t>(read);
  }
  return static_cast<int64_t>(done);
}

int64_t CDurableFile::Size() const {
  struct stat status {};
  if (fstat(static_cast<int>(m_nHandle), &status) != 0) return -1;
  return static_cast<int64_t>(status.st_size);
}

bool IsLink(const std::filesystem::path& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool MoveFileAside(const std::filesystem::path& from, const std::filesystem::path& to) {
  // rename() replaces a link at `to` rather than following it, and moves a
  // link at `from` rather than its target; both are refused here.
  struct stat status {};
  if (lstat(from.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  // Only ENOENT shows that the target name is free; any other lstat error refuses the move too.
  if (lstat(to.c_str(), &status) == 0 || errno != ENOENT) return false;
  if (rename(from.c_str(), to.c_str()) != 0) return false;
  // The rename has already happened here, so false can also mean that the file moved but its new
  // place may not outlast a crash.
  return FlushFolder(to) && FlushFolder(from);
}

bool RemoveFileDurably(const std::filesystem::path& path) {
  if (unlink(path.c_str()) != 0) return false;
  return FlushFolder(path);
}

} // namespace platform
