#include "platform/DurableFile.h"

#include "platform/win32/WindowsApi.h"

namespace platform {

// The folder entry of a new file needs no flush of its own here: the file
// system journals it with the file, and a rename is made write-through.

namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Readers, writers and renames of the same file by other handles stay possible,
// as they are for POSIX descriptors.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the path itself, never what a reparse point at it names; a handle
// that is not a plain file is closed and refused.
HANDLE OpenPlainFile(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  const HANDLE handle = CreateFileW(path.c_str(), access, SHARE_ALL, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

bool WriteAll(HANDLE handle, const void* data, size_t size, OVERLAPPED* pAt) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, next, chunk, &written, pAt) || written == 0) return false;
    next += written;
    size -= written;
    if (pAt) {
      const uint64_t position = ((static_cast<uint64_t>(pAt->OffsetHigh) << 32) | pAt->Offset) + written;
      pAt->Offset = static_cast<DWORD>(position);
      pAt->OffsetHigh = static_cast<DWORD>(position >> 32);
    }
  }
  return true;
}

} // namespace

CDurableFile::~CDurableFile() { Close(); }

bool CDurableFile::Create(const std::filesystem::path& path) {
  Close();
  // CREATE_NEW fails on any existing name, a reparse point included.
  const HANDLE handle = OpenPlainFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (!FlushFileBuffers(handle)) {
    CloseHandle(handle);
    DeleteFileW(path.c_str());
    return false;
  }
  m_nHandle = reinterpret_cast<intptr_t>(handle);
  return true;
}

bool CDurableFile::OpenToWrite(const std::filesystem::path& path) {
  Close();
  const HANDLE handle = OpenPlainFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return false;
  m_nHandle = reinterpret_cast<intptr_t>(handle);
  return true;
}

bool CDurableFile::OpenToRead(const std::filesystem::path& path) {
  Close();
  const HANDLE handle = OpenPlainFile(path, GENERIC_READ, OPEN_EXISTING);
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
  return SetFilePointerEx(AsHandle(m_nHandle), none, nullptr, FILE_END) &&
         WriteAll(AsHandle(m_nHandle), data, size, nullptr);
}

bool CDurableFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return WriteAll(AsHandle(m_nHandle), data, size, &at);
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

bool IsLink(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool MoveFileAside(const std::filesystem::path& from, const std::filesystem::path& to) {
  const DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return false;
  }
  // Without MOVEFILE_REPLACE_EXISTING an existing `to` fails the move.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFileDurably(const std::filesystem::path& path) { return DeleteFileW(path.c_str()) != 0; }

} // namespace platform
