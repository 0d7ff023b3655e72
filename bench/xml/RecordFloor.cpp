#include "bench/xml/RecordFloor.h"

#include <cstdint>
#include <string>

#include <emmintrin.h>

namespace bench {

// Each record goes out in two 16-byte stores and is read back with two loads,
// the fewest memory operations its eight words allow.
void WriteAndCloseRecords(std::vector<ElementRecord>& records) {
  static_assert(sizeof(ElementRecord) == 2 * sizeof(__m128i), "a record is two 16-byte halves");
  const int32_t count = static_cast<int32_t>(records.size()) - 1;
  auto* const halves = reinterpret_cast<__m128i*>(records.data());
  // The parse: record i opened inside record i - 1, three units apart; its
  // parent's first child set as it opens.
  for (int32_t id = 1; id <= count; ++id) {
    records[static_cast<size_t>(id - 1)].firstChildId = id;
    const int32_t flags = static_cast<int32_t>((static_cast<uint32_t>(id - 1) & ELEM_LEVEL_MASK) | ELEM_FIRST_CHILD);
    _mm_storeu_si128(halves + 2 * id, _mm_set_epi32(flags, 3, 3, 3 * id));
    _mm_storeu_si128(halves + 2 * id + 1, _mm_set_epi32(id, 0, 0, id - 1));
  }
  // The implicit close: every record a leaf and a child of the document, the
  // siblings chained in document order.
  for (int32_t id = 1; id <= count; ++id) {
    const __m128i low = _mm_loadu_si128(halves + 2 * id);
    const __m128i high = _mm_loadu_si128(halves + 2 * id + 1);
    const int32_t start = _mm_cvtsi128_si32(low);
    const int32_t tagLengths = _mm_cvtsi128_si32(_mm_srli_si128(low, 8)) & 0x3FFFFF;
    const uint32_t oldFlags = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(low, 12)));
    const int32_t firstChild = _mm_cvtsi128_si32(_mm_srli_si128(high, 4));
    const uint32_t cleared = ELEM_HAS_ERROR | (id > 1 ? ELEM_FIRST_CHILD : 0u);
    const int32_t flags = static_cast<int32_t>((oldFlags & ~cleared) | ELEM_UNENDED);
    _mm_storeu_si128(halves + 2 * id, _mm_set_epi32(flags, tagLengths, tagLengths, start));
    _mm_storeu_si128(halves + 2 * id + 1, _mm_set_epi32(id > 1 ? id - 1 : count, firstChild, 0, 0));
  }
}

size_t CountOpenedElements(const std::string& strUtf8) {
  size_t nCount = 0;
  for (size_t nAt = strUtf8.find("<a>"); nAt != std::string::npos; nAt = strUtf8.find("<a>", nAt + 3)) ++nCount;
  return nCount;
}

} // namespace bench
