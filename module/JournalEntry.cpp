/*
 * Turns a row into a checksummed entry and back. The payload carries no field names or types, so
 * EncodeEntry and DecodeEntry must handle the values in the same order and with the same widths.
 * Decoding trusts nothing early: the header is checked first, then the available length, then the
 * CRC, and only then does CPayloadReader take the values apart.
 */
#include "module/JournalEntry.h"

#include <bit>
#include <cstring>

#include "module/Crc32.h"

static_assert(std::endian::native == std::endian::little, "the journal is written in the machine's byte order");

namespace {

void PutU32(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

// The count is in UTF-16 units, not bytes: "machine" takes 4 + 7 * 2 = 18 bytes.
void PutText(std::string& out, std::u16string_view text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// Copied rather than cast, since texts of varying length leave the numbers at unaligned addresses.
uint32_t GetU32(const char* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Reads the payload's values in order; false when they do not fill it exactly.
class CPayloadReader {
public:
  CPayloadReader(const char* bytes, size_t size) : m_pNext(bytes), m_pEnd(bytes + size) {}

  bool U32(uint32_t& value) {
    if (m_pEnd - m_pNext < 4) return false;
    value = GetU32(m_pNext);
    m_pNext += 4;
    return true;
  }
  bool I32(int32_t& value) {
    uint32_t raw;
    if (!U32(raw)) return false;
    value = static_cast<int32_t>(raw);
    return true;
  }
  bool Text(std::u16string& text) {
    uint32_t units;
    // The count is compared before resize, so a wrong one cannot cause a huge allocation, and
    // dividing the remaining bytes avoids an overflowing product. With 10 bytes left, 5 units fit
    // and 6 are refused.
    if (!U32(units) || static_cast<size_t>(m_pEnd - m_pNext) / sizeof(char16_t) < units) return false;
    text.resize(units);
    std::memcpy(text.data(), m_pNext, units * sizeof(char16_t));
    m_pNext += units * sizeof(char16_t);
    return true;
  }
  bool AtEnd() const { return m_pNext == m_pEnd; }

private:
  const char* m_pNext;
  const char* m_pEnd;
};

} // namespace

// The values are passed by position, so this order must follow the members of SecLogRow.
SecLogRow SpooledRow::View() const {
  return SecLogRow{Id,         MachineID, MachineGroupID, MachineIP, IntIP,   UserId,
                   UserGroupId, ModProject, ModType,      ModDetails, LogGrade, AddTime};
}

void EncodeEntry(const SecLogRow& row, std::string& out) {
  const size_t start = out.size();
  // Reserves the header, whose size and CRC are known only once the payload is written. Offsets
  // are counted from `start`, so `out` may already hold earlier entries.
  out.append(ENTRY_HEADER_BYTES, '\0');
  PutText(out, row.Id);
  PutText(out, row.MachineID);
  PutText(out, row.MachineGroupID);
  PutText(out, row.MachineIP);
  PutU32(out, row.IntIP);
  PutText(out, row.UserId);
  PutText(out, row.UserGroupId);
  PutU32(out, static_cast<uint32_t>(row.ModProject));
  PutU32(out, static_cast<uint32_t>(row.ModType));
  PutText(out, row.ModDetails);
  PutU32(out, static_cast<uint32_t>(row.LogGrade));
  PutText(out, row.AddTime);
  const size_t payload = out.size() - start - ENTRY_HEADER_BYTES;
  const uint32_t header[3] = {ENTRY_MAGIC, static_cast<uint32_t>(payload),
                              Crc32(out.data() + start + ENTRY_HEADER_BYTES, payload)};
  std::memcpy(out.data() + start, header, sizeof header);
}

std::optional<uint32_t> PayloadSize(const char* header) {
  if (GetU32(header) != ENTRY_MAGIC) return std::nullopt;
  const uint32_t payload = GetU32(header + 4);
  if (payload > MAX_PAYLOAD_BYTES) return std::nullopt;
  return payload;
}

// Without `row`, the values inside the payload are not examined. With it, a failure part way
// leaves `row` partly overwritten, so its contents count only when a size is returned.
std::optional<size_t> DecodeEntry(const char* bytes, size_t size, SpooledRow* row) {
  if (size < ENTRY_HEADER_BYTES) return std::nullopt;
  const std::optional<uint32_t> payload = PayloadSize(bytes);
  // The subtraction cannot wrap after the size check above. With 50 bytes available and a payload
  // of 40, 38 < 40 means the entry is cut short.
  if (!payload || size - ENTRY_HEADER_BYTES < *payload) return std::nullopt;
  const char* data = bytes + ENTRY_HEADER_BYTES;
  if (Crc32(data, *payload) != GetU32(bytes + 8)) return std::nullopt;
  if (row) {
    CPayloadReader reader(data, *payload);
    const bool whole = reader.Text(row->Id) && reader.Text(row->MachineID) && reader.Text(row->MachineGroupID) &&
                       reader.Text(row->MachineIP) && reader.U32(row->IntIP) && reader.Text(row->UserId) &&
                       reader.Text(row->UserGroupId) && reader.I32(row->ModProject) && reader.I32(row->ModType) &&
                       reader.Text(row->ModDetails) && reader.I32(row->LogGrade) && reader.Text(row->AddTime) &&
                       reader.AtEnd();
    if (!whole) return std::nullopt;
  }
  // Header included, so adding the result to the entry's offset gives the next entry: a payload of
  // 40 returns 52.
  return ENTRY_HEADER_BYTES + *payload;
}
