/*
 * Packs a journal position into a 32-byte slot with a sequence number and a CRC, and finds the
 * current position again by decoding both slots and keeping the valid one with the higher
 * sequence. CJournalCheckpoint::Open must succeed before Write, because it loads the sequence that
 * Write counts on from. ReadCheckpoint takes the same decoding path through a handle opened for
 * reading, so it changes nothing.
 */
#include "module/JournalCheckpoint.h"

#include <cstring>
#include <optional>

#include "module/Crc32.h"
#include "platform/Utf.h"

namespace {

constexpr uint32_t CHECKPOINT_MAGIC = 0x43564651; // "QFVC"
constexpr size_t SLOT_BYTES = 32;

struct Slot {
  uint64_t sequence = 0;
  JournalPosition position;
};

void Encode(const Slot& slot, unsigned char* bytes) {
  std::memcpy(bytes, &slot.sequence, 8);
  std::memcpy(bytes + 8, &slot.position.file, 8);
  std::memcpy(bytes + 16, &slot.position.offset, 8);
  std::memcpy(bytes + 24, &CHECKPOINT_MAGIC, 4);
  const uint32_t crc = Crc32(bytes, 28);
  std::memcpy(bytes + 28, &crc, 4);
}

// A slot still all zeros fails the magic test, so a newly made file yields no slot.
std::optional<Slot> Decode(const unsigned char* bytes) {
  uint32_t magic = 0;
  uint32_t crc = 0;
  std::memcpy(&magic, bytes + 24, 4);
  std::memcpy(&crc, bytes + 28, 4);
  if (magic != CHECKPOINT_MAGIC || crc != Crc32(bytes, 28)) return std::nullopt;
  Slot slot;
  std::memcpy(&slot.sequence, bytes, 8);
  std::memcpy(&slot.position.file, bytes + 8, 8);
  std::memcpy(&slot.position.offset, bytes + 16, 8);
  return slot;
}

// The newest valid slot of an open checkpoint; sequence 0 at the start.
Slot ReadNewest(const platform::CDurableFile& file) {
  unsigned char bytes[CHECKPOINT_BYTES] = {};
  Slot newest;
  // A file too short for both slots counts as having no checkpoint; the cast keeps the comparison
  // signed.
  if (file.ReadAt(0, bytes, sizeof bytes) < static_cast<int64_t>(2 * SLOT_BYTES)) return newest;
  for (size_t slot = 0; slot < 2; ++slot) {
    const std::optional<Slot> found = Decode(bytes + slot * SLOT_BYTES);
    // Strictly greater than the initial 0, so a slot has to carry at least 1, which is what the
    // first Write uses.
    if (found && found->sequence > newest.sequence) newest = *found;
  }
  return newest;
}

} // namespace

std::string PathText(const std::filesystem::path& path) { return platform::Utf16ToUtf8(path.u16string()); }

static_assert(2 * SLOT_BYTES <= CHECKPOINT_BYTES);

bool CJournalCheckpoint::Open(const std::filesystem::path& folder, std::string& error) {
  const std::filesystem::path path = folder / CHECKPOINT_NAME;
  if (platform::IsLink(path)) {
    error = PathText(path) + " is a link: refused";
    return false;
  }
  if (!m_file.OpenToWrite(path)) {
    const unsigned char zeros[CHECKPOINT_BYTES] = {};
    // Made whole, then opened again: a file made by Create only appends.
    if (!m_file.Create(path) || !m_file.Append(zeros, sizeof zeros) || !m_file.Flush() ||
        !m_file.OpenToWrite(path)) {
      m_file.Close();
      error = PathText(path) + " cannot be made or opened";
      return false;
    }
  }
  if (m_file.Size() < static_cast<int64_t>(CHECKPOINT_BYTES)) {
    // Created by a process that stopped before it was whole: its slots hold
    // nothing yet.
    const unsigned char zeros[CHECKPOINT_BYTES] = {};
    if (!m_file.WriteAt(0, zeros, sizeof zeros) || !m_file.Flush()) {
      error = PathText(path) + " cannot be written";
      return false;
    }
  }
  const Slot newest = ReadNewest(m_file);
  m_position = newest.position;
  m_nSequence = newest.sequence;
  return true;
}

// The parity of the sequence picks the slot: after 5 at offset 32, number 6 goes to offset 0 and
// leaves 5 intact. The members change only after the flush, so a retry after a failure reuses the
// same number and slot and never touches the last good one.
bool CJournalCheckpoint::Write(JournalPosition position) {
  const Slot slot{m_nSequence + 1, position};
  unsigned char bytes[SLOT_BYTES];
  Encode(slot, bytes);
  // The older slot is overwritten; the newer one holds if this write tears.
  if (!m_file.WriteAt((slot.sequence % 2) * SLOT_BYTES, bytes, sizeof bytes) || !m_file.Flush()) return false;
  m_nSequence = slot.sequence;
  m_position = position;
  return true;
}

JournalPosition ReadCheckpoint(const std::filesystem::path& folder) {
  platform::CDurableFile file;
  // No file that can be opened means file 0, offset 0: everything in the folder is still waiting.
  if (!file.OpenToRead(folder / CHECKPOINT_NAME)) return {};
  return ReadNewest(file).position;
}
