#include "module/JournalScan.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr size_t WINDOW_BYTES = 64u << 10;

// The size of the whole entry at `offset`, read into `buffer` (and decoded
// into `row` when given), when it ends before `limit`.
std::optional<size_t> EntryAt(const platform::CDurableFile& file, uint64_t offset, uint64_t limit,
                              std::string& buffer, SpooledRow* row) {
  if (offset + ENTRY_HEADER_BYTES > limit) return std::nullopt;
  char header[ENTRY_HEADER_BYTES];
  if (file.ReadAt(offset, header, sizeof header) != static_cast<int64_t>(sizeof header)) return std::nullopt;
  const std::optional<uint32_t> payload = PayloadSize(header);
  if (!payload || offset + ENTRY_HEADER_BYTES + *payload > limit) return std::nullopt;
  buffer.resize(ENTRY_HEADER_BYTES + *payload);
  if (file.ReadAt(offset, buffer.data(), buffer.size()) != static_cast<int64_t>(buffer.size())) return std::nullopt;
  return DecodeEntry(buffer.data(), buffer.size(), row);
}

// True when the bytes from `offset` to `limit` are the start of an entry cut
// short, or zeros.
bool IsTornEnd(const platform::CDurableFile& file, uint64_t offset, uint64_t limit) {
  const uint64_t left = limit - offset;
  char header[ENTRY_HEADER_BYTES] = {};
  const size_t got = static_cast<size_t>(std::min<uint64_t>(left, sizeof header));
  if (file.ReadAt(offset, header, got) != static_cast<int64_t>(got)) return false;
  if (std::all_of(header, header + got, [](char byte) { return byte == 0; }) && left <= sizeof header) return true;
  char magic[4];
  std::memcpy(magic, &ENTRY_MAGIC, sizeof magic);
  if (got < sizeof header) return std::memcmp(header, magic, std::min<size_t>(got, sizeof magic)) == 0;
  const std::optional<uint32_t> payload = PayloadSize(header);
  if (payload) return offset + ENTRY_HEADER_BYTES + *payload > limit;
  // Zeros to the end: a file whose size was made durable before its data.
  std::string window(WINDOW_BYTES, '\0');
  for (uint64_t at = offset; at < limit; at += window.size()) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(window.size(), limit - at));
    if (file.ReadAt(at, window.data(), size) != static_cast<int64_t>(size)) return false;
    if (std::any_of(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(size),
                    [](char byte) { return byte != 0; })) {
      return false;
    }
  }
  return true;
}

} // namespace

ScanStep ScanAt(const platform::CDurableFile& file, uint64_t offset, uint64_t limit, std::string& buffer,
                SpooledRow* row) {
  if (offset >= limit) return {ScanStep::Kind::End, offset, 0, 0};
  if (const std::optional<size_t> size = EntryAt(file, offset, limit, buffer, row)) {
    return {ScanStep::Kind::Entry, offset, *size, 0};
  }
  // Damage, or a torn end: look for the next entry, counting the headers
  // met on the way (the one at `offset` included).
  char magic[4];
  std::memcpy(magic, &ENTRY_MAGIC, sizeof magic);
  uint64_t headers = 0;
  std::string window;
  std::string candidate;
  for (uint64_t at = offset; at < limit;) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(WINDOW_BYTES + sizeof magic - 1, limit - at));
    window.resize(size);
    if (file.ReadAt(at, window.data(), size) != static_cast<int64_t>(size)) break;
    const size_t starts = size < sizeof magic ? 0 : std::min(WINDOW_BYTES, size - sizeof magic + 1);
    for (size_t index = 0; index < starts; ++index) {
      if (std::memcmp(window.data() + index, magic, sizeof magic) != 0) continue;
      const uint64_t position = at + index;
      if (position != offset && EntryAt(file, position, limit, candidate, nullptr)) {
        return {ScanStep::Kind::Damaged, offset, position - offset, std::max<uint64_t>(headers, 1)};
      }
      ++headers;
    }
    at += std::max<size_t>(starts, 1);
  }
  if (IsTornEnd(file, offset, limit)) return {ScanStep::Kind::TornEnd, offset, limit - offset, 0};
  return {ScanStep::Kind::DamagedEnd, offset, limit - offset, std::max<uint64_t>(headers, 1)};
}
