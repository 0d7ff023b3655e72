// Files written durably: created new, appended to or written in place,
// flushed to the disk, read back, cut short. What a journal needs of the file
// system, and nothing else.
//
// No operation follows a link at the path it is given (a symbolic link or, on
// Windows, a reparse point): such a path fails, so that a file planted in a
// folder cannot redirect a write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/Export.h"

namespace platform {

// One open file. Not thread-safe: callers lock, except that ReadAt and Size
// may run beside one another.
class QV_PLATFORM_API CDurableFile {
public:
  CDurableFile() = default;
  ~CDurableFile();
  CDurableFile(const CDurableFile&) = delete;
  CDurableFile& operator=(const CDurableFile&) = delete;

  // Creates `path`, which must not exist yet, for reading and appending
  // (WriteAt is not for such a file),
  // readable and writable by its owner alone. The new file's folder entry is
  // durable before this returns. False when it exists or cannot be made.
  bool Create(const std::filesystem::path& path);
  // Opens an existing regular file for reading and writing in place.
  bool OpenToWrite(const std::filesystem::path& path);
  // Opens an existing regular file for reading only.
  bool OpenToRead(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const { return m_nHandle >= 0; }

  // Writes all `size` bytes at the end. False when they were not all written
  // (a disk that is full); the file may then end in part of them.
  bool Append(const void* data, size_t size);
  // Writes all `size` bytes at `offset`, over what is there.
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  // Waits until everything written so far is on the disk. After a failure
  // nothing written before it may be taken as durable, not even by a later
  // flush that succeeds: the system may have dropped the pages it could not
  // write.
  bool Flush();
  // Cuts the file to `size` bytes.
  bool Truncate(uint64_t size);
  // Reads up to `size` bytes at `offset`; returns how many were read (0 at
  // the end), or -1 on error.
  int64_t ReadAt(uint64_t offset, void* out, size_t size) const;
  // The file's size, or -1 on error.
  int64_t Size() const;

private:
  intptr_t m_nHandle = -1;
};

// True when `path` is a symbolic link (or, on Windows, any reparse point).
QV_PLATFORM_API bool IsLink(const std::filesystem::path& path);

// Moves the file `from` to `to`, which must not exist, without following a
// link at either; durable in both folders. False on any failure.
QV_PLATFORM_API bool MoveFileAside(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file `path` and makes its removal durable.
QV_PLATFORM_API bool RemoveFileDurably(const std::filesystem::path& path);

} // namespace platform
