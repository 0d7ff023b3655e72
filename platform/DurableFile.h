// Files written durably: appended to, flushed to the disk, read back, cut
// short. What a journal needs of the file system, and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/Export.h"

namespace platform {

// One open file, read and appended to. Not thread-safe: callers lock.
class QV_PLATFORM_API CDurableFile {
public:
  CDurableFile() = default;
  ~CDurableFile();
  CDurableFile(const CDurableFile&) = delete;
  CDurableFile& operator=(const CDurableFile&) = delete;

  // Opens `path` for reading and appending, created empty when missing.
  // A file just created is made durable in its folder before this returns.
  // False when it cannot be opened.
  bool Open(const std::filesystem::path& path);
  // Opens an existing file for reading only.
  bool OpenToRead(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const { return m_nHandle >= 0; }

  // Writes all `size` bytes at the end. False when they were not all written
  // (a disk that is full); the file may then end in part of them.
  bool Append(const void* data, size_t size);
  // Waits until everything written so far is on the disk.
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

// Replaces `path` with `size` bytes durably: written to a temporary file
// beside it, flushed, renamed over it. False on any failure (the old content
// then stays).
QV_PLATFORM_API bool ReplaceFileDurably(const std::filesystem::path& path, const void* data, size_t size);

} // namespace platform
