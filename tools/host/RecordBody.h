// A message body as the host hands it to the module: the fixed 1,932-byte
// record, then the ModDetails text and its terminating zero unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/ChangeRecords.h"

class CRecordBody {
public:
  CRecordBody() = default;
  // A zeroed body of `byteCount` bytes, aligned for ChangeLogRecord.
  explicit CRecordBody(size_t byteCount);

  // A body holding an empty details text: every field 0 or empty.
  static CRecordBody Empty() { return CRecordBody(CHANGE_LOG_FIXED_SIZE + sizeof(char16_t)); }

  unsigned char* Data() { return reinterpret_cast<unsigned char*>(m_pWords.get()); }
  const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(m_pWords.get()); }
  size_t Size() const { return m_nSize; }

  // REQUIRES: Size() >= CHANGE_LOG_FIXED_SIZE.
  ChangeLogRecord& Record() { return *reinterpret_cast<ChangeLogRecord*>(m_pWords.get()); }
  const ChangeLogRecord& Record() const { return *reinterpret_cast<const ChangeLogRecord*>(m_pWords.get()); }

private:
  std::unique_ptr<uint32_t[]> m_pWords; // whole words, so the record's integers are aligned
  size_t m_nSize = 0;
};
