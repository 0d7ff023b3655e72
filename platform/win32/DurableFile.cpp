/*
 * Appends to, cuts and reads a file whose changes can be forced to disk, and replaces whole files
 * through a flushed temporary one. Open or OpenToRead stores the handle the other methods work on;
 * written data is only sure to be on disk after Flush. System failures come back as false or -1.
 */
#include "platform/DurableFile.h"

#include "platform/win32/WindowsApi.h"

namespace platform {

// The folder entry of a new file needs no flush of its own here: the file
// system journals it with the file, and a rename is made write-through.

namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Readers, writers and renames of the same file by other handles stay possible,
// as they are for POSIX descriptors.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenHandle(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE handle, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    // WriteFile takes a DWORD count, so large data goes out in pieces of at most 1 GiB: 2.5 GiB as
    // 1, 1 and 0.5.
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    // Success with nothing written also counts as failure, or the loop might never end.
    if (!WriteFile(handle, next, chunk, &written, nullptr) || written == 0) return false;
    next += written;
    size -= written;
  }
  return true;
}

} // namespace

CDurableFile::~CDurableFile() { Close(); }

bool CDurableFile::Open(const std::filesystem::path& path) {
  Close();
  const HANDLE handle = OpenHandle(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // OPEN_ALWAYS succeeds for old and new files alike; only the last error tells them apart, so it
  // must be read before another call changes it.
  const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
  // A new file counts as open only once flushed; otherwise the object stays closed.
  if (created && !FlushFileBuffers(handle)) {
    CloseHandle(handle);
    return false;
  }
  m_nHandle = reinterpret_cast<intptr_t>(handle);
  return true;
}

bool CDurableFile::OpenToRead(const std::filesystem::path& path) {
  Close();
  const HANDLE handle = OpenHandle(path, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return false;
  m_nHandle = reinterpret_cast<intptr_t>(handle);
  return true;
}

void CDurableFile::Close() {
  // A negative value means no handle, which makes repeated calls harmless.
  if (m_nHandle < 0) return;
  CloseHandle(AsHandle(m_nHandle));
  m_nHandle = -1;
}

bool CDurableFile::Append(const void* data, size_t size) {
  // Reads at an offset move the file pointer, so every append seeks the end.
  LARGE_INTEGER none{};
  return SetFilePointerEx(AsHandle(m_nHandle), none, nullptr, FILE_END) && WriteAll(AsHandle(m_nHandle), data, size);
}

bool CDurableFile::Flush() { return FlushFileBuffers(AsHandle(m_nHandle)) != 0; }

bool CDurableFile::Truncate(uint64_t size) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts at the file pointer, so the seek comes first; a size past the end lengthens
  // the file.
  return SetFilePointerEx(AsHandle(m_nHandle), position, nullptr, FILE_BEGIN) && SetEndOfFile(AsHandle(m_nHandle));
}

int64_t CDurableFile::ReadAt(uint64_t offset, void* out, size_t size) const {
  size_t done = 0;
  while (done < size) {
    OVERLAPPED at{};
    const uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    // The 64-bit position is split in two: 0x100000005 gives OffsetHigh 1 and Offset 5.
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const size_t left = size - done;
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD read = 0;
    if (!ReadFile(AsHandle(m_nHandle), static_cast<char*>(out) + done, chunk, &read, &at)) {
      // With an OVERLAPPED offset, reading at the end of the file fails with this error. That is
      // no failure here: the caller gets the bytes read so far, possibly 0.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (read == 0) break;
    done += read;
  }
  return static_cast<int64_t>(done);
}

int64_t CDurableFile::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(m_nHandle), &size)) return -1;
  return size.QuadPart;
}

bool ReplaceFileDurably(const std::filesystem::path& path, const void* data, size_t size) {
  std::filesystem::path temporary = path;
  // The temporary file sits beside the target, "a.dat.new" for "a.dat", so the move stays a rename
  // within one folder.
  temporary += ".new";
  const HANDLE handle = OpenHandle(temporary, GENERIC_WRITE, CREATE_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // The new bytes are flushed before the rename gives them the final name; until then the old file
  // stays as it was.
  const bool written = WriteAll(handle, data, size) && FlushFileBuffers(handle);
  CloseHandle(handle);
  if (!written || !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

} // namespace platform
