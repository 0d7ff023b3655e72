/*
 * Allocates a record body in zeroed 32-bit words.
 */
#include "tools/host/RecordBody.h"

// 1,934 bytes take 484 words; Size() still reports 1,934.
CRecordBody::CRecordBody(size_t byteCount)
    : m_pWords(new uint32_t[(byteCount + sizeof(uint32_t) - 1) / sizeof(uint32_t)]()), m_nSize(byteCount) {}
