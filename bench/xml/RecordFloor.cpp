#include "bench/xml/RecordFloor.h"

#include <cstdint>
#include <string>

#include <emmintrin.h>

namespace bench {

// Each record goes out in two 16-byte stores, the fewest its eight words
// allow, and is never read.
void WriteClosedRecords(std::vector<ElementRecord>& records) {
  static_assert(sizeof(ElementRecord) == 2 * sizeof(__m128i), "a record is two 16-byte halves");
  const int32_t count = static_cast<int32_t>(records.size()) - 1;
  auto* const halves = reinterpret_cast<__m128i*>(records.data());
  // Record i opened inside record i - 1, three units apart; after the close
  // every record a leaf and a child of the document, the siblings chained in
  // document order.
  for (int32_t id = 1; id <= count; ++id) {
    const uint32_t level = static_cast<uint32_t>(id - 1) & ELEM_LEVEL_MASK;
    const int32_t flags = static_cast<int32_t>(level | ELEM_UNENDED | (id == 1 ? ELEM_FIRST_CHILD : 0u));
    _mm_storeu_si128(halves + 2 * id, _mm_set_epi32(flags, 3, 3, 3 * id));
    _mm_storeu_si128(halves + 2 * id + 1, _mm_set_epi32(id > 1 ? id - 1 : count, id < count ? id + 1 : 0, 0, 0));
  }
}

size_t CountOpenedElements(const std::string& strUtf8) {
  size_t nCount = 0;
  for (size_t nAt = strUtf8.find("<a>"); nAt != std::string::npos; nAt = strUtf8.find("<a>", nAt + 3)) ++nCount;
  return nCount;
}

} // namespace bench
