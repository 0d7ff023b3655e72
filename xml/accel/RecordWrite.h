// Writing a whole element record at once: equals setting its fields one by
// one, on every record.
#pragma once

#include <cstdint>

#include "platform/Compiler.h"
#include "xml/XmlDocument.h"

#if defined(QV_VECTOR_SSE2)
#include <emmintrin.h>
#endif

// All eight words of a record in two 16-byte stores. A text of many small
// elements writes records far beyond the cache; each store waits in the
// store queue for its line, and eight single-word stores per record fill the
// queue four times sooner than two wide ones.
inline void WriteRecord(ElementRecord& record, int32_t start, int32_t length, uint32_t tagLengths, uint32_t flags,
                        ElementId parentId, ElementId firstChildId, ElementId nextId, ElementId prevId) {
#if !defined(QV_VECTOR_SSE2)
  record.start = start;
  record.length = length;
  record.SetTagLengths(tagLengths, tagLengths >> 22);
  record.flags = flags;
  record.parentId = parentId;
  record.firstChildId = firstChildId;
  record.nextId = nextId;
  record.prevId = prevId;
#else
  const __m128i low = _mm_set_epi32(static_cast<int32_t>(flags), static_cast<int32_t>(tagLengths), length, start);
  const __m128i high = _mm_set_epi32(prevId, nextId, firstChildId, parentId);
  auto* words = reinterpret_cast<__m128i*>(&record);
  _mm_storeu_si128(words, low);
  _mm_storeu_si128(words + 1, high);
#endif
}

