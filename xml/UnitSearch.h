// Fast searches over NUL-terminated UTF-16 text for the scanner and the
// attribute reader: the first unit of a small set, or the terminating NUL.
//
// On x86-64 the searches load aligned 16-byte blocks (eight units) with SSE2,
// and the scanner's start tags whole aligned 64-byte lines (32 units), from
// the block that holds the read position on. A line that holds a unit of the
// text up to its NUL may reach 31 units past the NUL, so these searches are
// only used on texts whose storage is 16-byte aligned and keeps
// kUnitSearchSlack units of room after the NUL: the document's own text,
// which CXmlDocument allocates and edits so. Every load then stays inside the
// text's own allocation. Address sanitizer builds take the plain loops, which
// the sanitizer checks unit by unit, unless QUARVELIN_UNIT_SEARCH_CHECKED is
// defined: then they keep the vector loads, and the sanitizer checks each one
// against the storage of the text it reads, which is how the room after the
// NUL is proved for every caller.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// g++ announces AddressSanitizer with __SANITIZE_ADDRESS__, clang only
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QUARVELIN_UNIT_SEARCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARVELIN_UNIT_SEARCH_SANITIZED 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define QUARVELIN_UNIT_SEARCH_THREADS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUARVELIN_UNIT_SEARCH_THREADS_SANITIZED 1
#endif
#endif

#if defined(__SSE2__) && (!defined(QUARVELIN_UNIT_SEARCH_SANITIZED) || defined(QUARVELIN_UNIT_SEARCH_CHECKED))
#include <emmintrin.h>
#define QUARVELIN_UNIT_SEARCH_SSE2 1
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "text storage must be 16-byte aligned for the unit search");
#endif

// Units of room a text searched by FindUnit or scanned keeps after its NUL:
// one 64-byte line less the NUL's own unit, rounded up.
inline constexpr size_t kUnitSearchSlack = 32;

namespace unit_search_detail {

#if defined(QUARVELIN_UNIT_SEARCH_SSE2)
// Two mask bits per unit of `block` that is NUL or one of kUnits.
template <char16_t... kUnits>
inline unsigned MatchMask(__m128i block) {
  __m128i hits = _mm_cmpeq_epi16(block, _mm_setzero_si128());
  ((hits = _mm_or_si128(hits, _mm_cmpeq_epi16(block, _mm_set1_epi16(static_cast<short>(kUnits))))), ...);
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

template <char16_t... kUnits>
inline bool IsStop(char16_t unit) {
  return unit == 0 || ((unit == kUnits) || ...);
}

} // namespace unit_search_detail

// The index of the first unit at or after `position` that is NUL or one of
// kUnits. REQUIRES: the text has a NUL at or after `position`; its storage is
// 16-byte aligned and holds kUnitSearchSlack units after the NUL.
template <char16_t... kUnits>
inline int32_t FindUnit(const char16_t* text, int32_t position) {
#if defined(QUARVELIN_UNIT_SEARCH_SSE2)
  // Units of the first block that lie before `position` are masked off.
  const uintptr_t address = reinterpret_cast<uintptr_t>(text + position);
  const char* block = reinterpret_cast<const char*>(address & ~uintptr_t{15});
  unsigned mask = unit_search_detail::MatchMask<kUnits...>(_mm_load_si128(reinterpret_cast<const __m128i*>(block))) &
                  (0xFFFFu << (address & 15));
  while (mask == 0) {
    block += 16;
    mask = unit_search_detail::MatchMask<kUnits...>(_mm_load_si128(reinterpret_cast<const __m128i*>(block)));
  }
  return static_cast<int32_t>((block + __builtin_ctz(mask) - reinterpret_cast<const char*>(text)) / 2);
#else
  while (!unit_search_detail::IsStop<kUnits...>(text[position])) ++position;
  return position;
#endif
}

// The first position at or after `position` whose unit differs from the unit
// `period` before it: where a run that repeats the `period` units before
// `position` stops. REQUIRES: 0 < period <= position; no NUL among the units
// text[position - period .. position - 1], so the search stops at the NUL at
// the latest; storage as for FindUnit.
inline int32_t FindPeriodEnd(const char16_t* text, int32_t position, int32_t period) {
#if defined(QUARVELIN_UNIT_SEARCH_SSE2)
  for (;; position += 8) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + position));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + position - period));
    const unsigned differ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(here, before))) ^ 0xFFFFu;
    if (differ != 0) return position + static_cast<int32_t>(__builtin_ctz(differ) / 2);
  }
#else
  while (text[position] == text[position - period]) ++position;
  return position;
#endif
}

// The number of units before the NUL that ends `text`. Used on texts of
// outside callers, whose storage may end at the NUL. With SSE2 the units
// before the text's first 16-byte boundary are read one by one, so no load
// begins before the text, then aligned blocks of eight units up to the one
// that holds the NUL. An aligned block never crosses a page, so none reads a
// page the text does not reach, whatever the text's alignment (8 bytes on a
// 32-bit Windows heap); the bytes of the last block after the NUL are read
// and ignored. The sanitizers would report those bytes, so their builds take
// the plain loop, as does a text not even 2-byte aligned: unit by unit, never
// past the NUL, eight units a round.
inline size_t TextLength(const char16_t* text) {
  const char16_t* unit = text;
#if defined(QUARVELIN_UNIT_SEARCH_SSE2) && !defined(QUARVELIN_UNIT_SEARCH_SANITIZED) && \
    !defined(QUARVELIN_UNIT_SEARCH_THREADS_SANITIZED)
  if ((reinterpret_cast<uintptr_t>(text) & 1) == 0) {
    for (; (reinterpret_cast<uintptr_t>(unit) & 15) != 0; ++unit)
      if (*unit == 0) return static_cast<size_t>(unit - text);
    for (;; unit += 8) {
      const __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(unit));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, _mm_setzero_si128())));
      if (mask != 0) return static_cast<size_t>(unit - text) + static_cast<size_t>(std::countr_zero(mask)) / 2;
    }
  }
#endif
  for (;; unit += 8) {
    if (unit[0] == 0) return static_cast<size_t>(unit - text);
    if (unit[1] == 0) return static_cast<size_t>(unit - text) + 1;
    if (unit[2] == 0) return static_cast<size_t>(unit - text) + 2;
    if (unit[3] == 0) return static_cast<size_t>(unit - text) + 3;
    if (unit[4] == 0) return static_cast<size_t>(unit - text) + 4;
    if (unit[5] == 0) return static_cast<size_t>(unit - text) + 5;
    if (unit[6] == 0) return static_cast<size_t>(unit - text) + 6;
    if (unit[7] == 0) return static_cast<size_t>(unit - text) + 7;
  }
}
