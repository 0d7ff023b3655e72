// The journal's checkpoint: the position up to which its entries are stored
// in the database, in the file "checkpoint" of the spool folder.
//
// The file has a fixed size and is written in place, never replaced, so
// moving the position on needs no free space on the disk: a replay that has
// stored everything can free the space of a full disk. Two slots of 32 bytes,
// written in turn; a slot torn by a crash fails its CRC and the other one,
// one step older, holds.
//
//   offset  size  field (little-endian)
//   0       8     sequence number; the valid slot with the higher one holds
//   8       8     journal file number
//   16      8     byte offset in that file
//   24      4     CHECKPOINT_MAGIC
//   28      4     CRC-32 of bytes 0-27
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/DurableFile.h"

struct JournalPosition {
  uint64_t file = 0;   // journal file number
  uint64_t offset = 0; // byte offset in it
};

// A path as UTF-8, for the texts that name it.
std::string PathText(const std::filesystem::path& path);

inline constexpr char CHECKPOINT_NAME[] = "checkpoint";
inline constexpr size_t CHECKPOINT_BYTES = 64;

class CJournalCheckpoint {
public:
  // Opens the folder's checkpoint for writing, creating it (durably, at its
  // full size) when missing. False with `error` set when it cannot.
  bool Open(const std::filesystem::path& folder, std::string& error);
  JournalPosition Position() const { return m_position; }
  // Records `position` durably. False when it could not be written; the
  // position before then still holds.
  bool Write(JournalPosition position);

private:
  platform::CDurableFile m_file;
  JournalPosition m_position;
  uint64_t m_nSequence = 0;
};

// The position recorded in `folder`, or the start when there is none. Reads
// only; any process may call it.
JournalPosition ReadCheckpoint(const std::filesystem::path& folder);
