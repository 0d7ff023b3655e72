// One entry of the spool's journal: a row of SecLog011103 waiting to be
// stored. All numbers little-endian.
//
//   offset  size  field
//   0       4     ENTRY_MAGIC
//   4       4     payload size in bytes, at most MAX_PAYLOAD_BYTES
//   8       4     CRC-32 of the payload
//   12      n     payload: the twelve values in the order of the INSERT; a
//                 text as its length in UTF-16 units (4 bytes) and its units
//                 (UTF-16LE), an integer as 4 bytes
//
// An entry whose header or payload is cut short, or whose checksum does not
// match, ends the readable part of its journal file: it was being written
// when the process or the machine stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "db/SecLogRow.h"

inline constexpr uint32_t ENTRY_MAGIC = 0x314A5651; // "QVJ1"
inline constexpr size_t ENTRY_HEADER_BYTES = 12;
// Far above any row a record can carry (its details end inside one message).
inline constexpr uint32_t MAX_PAYLOAD_BYTES = 64u << 20;

// A row read back from the journal, owning its texts.
struct SpooledRow {
  std::u16string Id, MachineID, MachineGroupID, MachineIP;
  uint32_t IntIP = 0;
  std::u16string UserId, UserGroupId;
  int32_t ModProject = 0, ModType = 0;
  std::u16string ModDetails;
  int32_t LogGrade = 0;
  std::u16string AddTime;

  SecLogRow View() const;
};

// Appends the entry of `row` to `out`.
void EncodeEntry(const SecLogRow& row, std::string& out);

// The size of the entry that starts `bytes` (`size` bytes available), once it
// was found whole and its checksum matches; nothing when it is cut short or
// damaged. Fills `row` when given.
std::optional<size_t> DecodeEntry(const char* bytes, size_t size, SpooledRow* row);

// The payload size an entry header announces; nothing when the header is not
// one (wrong magic, size above MAX_PAYLOAD_BYTES). `header` holds
// ENTRY_HEADER_BYTES.
std::optional<uint32_t> PayloadSize(const char* header);
