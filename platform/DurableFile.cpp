/*
 * Implements durable files on POSIX descriptors. Appended bytes count as durable only after Flush,
 * while creating or replacing a file also needs its folder flushed, because the name is stored
 * there. Open or OpenToRead must succeed before the other operations; both first close whatever
 * the object held, so a failed open leaves it closed.
 */
#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Makes the folder's entry of a new or renamed file durable.
bool FlushFolder(const std::filesystem::path& file) {
  // A bare file name has an empty parent path, which cannot be opened; the current folder stands
  // in for it.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return false;
  const bool flushed = fsync(handle) == 0;
  close(handle);
  return flushed;
}

// Loops because write may accept only part of the data: of 100 bytes it may take 60, and the next
// pass sends the other 40. An interrupted call is repeated; a result of 0 counts as failure, since
// retrying it could loop forever.
bool WriteAll(int handle, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(handle, next, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

} // namespace

CDurableFile::~CDurableFile() { Close(); }

bool CDurableFile::Open(const std::filesystem::path& path) {
  Close();
  // Has to be asked before open, since O_CREAT hides whether the file was already there. O_APPEND
  // then makes each write land at the current end, so appending after Truncate needs no seek.
  const bool existed = std::filesystem::exists(path);
  const int handle = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (handle < 0) return false;
  if (!existed && (fsync(handle) != 0 || !FlushFolder(path))) {
    close(handle);
    return false;
  }
  m_nHandle = handle;
  return true;
}

bool CDurableFile::OpenToRead(const std::filesystem::path& path) {
  Close();
  const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return false;
  m_nHandle = handle;
  return true;
}

void CDurableFile::Close() {
  if (m_nHandle < 0) return;
  close(static_cast<int>(m_nHandle));
  // Makes a second Close harmless; the system may already have given the old descriptor number to
  // another file.
  m_nHandle = -1;
}

bool CDurableFile::Append(const void* data, size_t size) { return WriteAll(static_cast<int>(m_nHandle), data, size); }

bool CDurableFile::Flush() { return fdatasync(static_cast<int>(m_nHandle)) == 0; }

bool CDurableFile::Truncate(uint64_t size) {
  return ftruncate(static_cast<int>(m_nHandle), static_cast<off_t>(size)) == 0;
}

// Repeats short reads until `size` bytes or the end of the file: 8 bytes asked at offset 6 of a
// 10-byte file give 4. pread leaves the file position alone. An error gives -1 even if earlier
// passes read something.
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

bool ReplaceFileDurably(const std::filesystem::path& path, const void* data, size_t size) {
  std::filesystem::path temporary = path;
  // Appends to the whole name, "a.dat" becoming "a.dat.new", so the temporary lies in the same
  // folder and rename need not cross file systems.
  temporary += ".new";
  const int handle = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (handle < 0) return false;
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on a file whose content was never written.
  const bool written = WriteAll(handle, data, size) && fdatasync(handle) == 0;
  close(handle);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return FlushFolder(path);
}

} // namespace platform
