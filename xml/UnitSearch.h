// Fast searches over NUL-terminated UTF-16 text for the scanner and the
// attribute reader: the first unit of a small set, or the terminating NUL.
//
// A searched text is stored as TextStorage.h says; with SSE2 the searches
// load 16-byte blocks (eight units).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/Compiler.h"
#include "xml/TextStorage.h"

#if defined(QV_VECTOR_SSE2)
#include <emmintrin.h>
#endif

namespace xml_detail {

#if defined(QV_VECTOR_SSE2)
// Two mask bits per unit of `block` that is NUL or one of UNITS.
template <char16_t... UNITS>
inline unsigned MatchMask(__m128i block) {
  __m128i hits = _mm_cmpeq_epi16(block, _mm_setzero_si128());
  ((hits = _mm_or_si128(hits, _mm_cmpeq_epi16(block, _mm_set1_epi16(static_cast<short>(UNITS))))), ...);
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

template <char16_t... UNITS>
inline bool IsStop(char16_t unit) {
  return unit == 0 || ((unit == UNITS) || ...);
}

} // namespace xml_detail

// The index of the first unit at or after `position` that is NUL or one of
// UNITS. REQUIRES: the text has a NUL at or after `position` and is stored
// as TextStorage.h asks.
template <char16_t... UNITS>
inline int32_t FindUnit(const char16_t* text, int32_t position) {
#if defined(QV_VECTOR_SSE2)
  // Aligned blocks from the one that holds `position`, its units before
  // `position` masked off; when that block begins before the text (a text
  // that is not 16-byte aligned), the eight units from `position` instead.
  const uintptr_t address = reinterpret_cast<uintptr_t>(text + position);
  const char* block = reinterpret_cast<const char*>(address & ~uintptr_t{15});
  unsigned mask;
  if ((address & ~uintptr_t{15}) >= reinterpret_cast<uintptr_t>(text)) {
    mask = xml_detail::MatchMask<UNITS...>(_mm_load_si128(reinterpret_cast<const __m128i*>(block))) &
           (0xFFFFu << (address & 15));
  } else {
    mask = xml_detail::MatchMask<UNITS...>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(address)));
    if (mask != 0) return position + std::countr_zero(mask) / 2;
  }
  while (mask == 0) {
    block += 16;
    mask = xml_detail::MatchMask<UNITS...>(_mm_load_si128(reinterpret_cast<const __m128i*>(block)));
  }
  return static_cast<int32_t>((block + std::countr_zero(mask) - reinterpret_cast<const char*>(text)) / 2);
#else
  while (!xml_detail::IsStop<UNITS...>(text[position])) ++position;
  return position;
#endif
}

// FindUnit for a stop that most often lies within eight units of `position`:
// those eight are tested first by one load from `position` itself, so the
// result waits for neither the block's alignment nor its units before
// `position`. The load reaches at most seven units past the NUL.
// REQUIRES: as FindUnit.
template <char16_t... UNITS>
inline int32_t FindUnitNear(const char16_t* text, int32_t position) {
#if defined(QV_VECTOR_SSE2)
  const unsigned mask =
      xml_detail::MatchMask<UNITS...>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + position)));
  if (mask != 0) return position + static_cast<int32_t>(static_cast<unsigned>(std::countr_zero(mask)) / 2);
  return FindUnit<UNITS...>(text, position + 8);
#else
  return FindUnit<UNITS...>(text, position);
#endif
}

// The first position at or after `position` whose unit differs from the unit
// `period` before it: where a run that repeats the `period` units before
// `position` stops. REQUIRES: 0 < period <= position; no NUL among the units
// text[position - period .. position - 1], so the search stops at the NUL at
// the latest; the text is stored as this header asks.
inline int32_t FindPeriodEnd(const char16_t* text, int32_t position, int32_t period) {
#if defined(QV_VECTOR_SSE2)
  for (;; position += 8) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + position));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + position - period));
    const unsigned differ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(here, before))) ^ 0xFFFFu;
    if (differ != 0) return position + std::countr_zero(differ) / 2;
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
// that holds the NUL, from the first 64-byte boundary on by whole 64-byte
// lines. An aligned block or line never crosses a page, so none reads a
// page the text does not reach, whatever the text's alignment (8 bytes on a
// 32-bit Windows heap); the bytes after the NUL in the last block or line are
// read and ignored. The sanitizers would report those bytes, so their builds
// take the plain loop, as does a text not even 2-byte aligned: unit by unit,
// never past the NUL, eight units a round.
inline size_t TextLength(const char16_t* text) {
  const char16_t* unit = text;
#if defined(QV_VECTOR_SSE2) && !defined(QV_ADDRESS_SANITIZER) && !defined(QV_THREAD_SANITIZER)
  if ((reinterpret_cast<uintptr_t>(text) & 1) == 0) {
    for (; (reinterpret_cast<uintptr_t>(unit) & 15) != 0; ++unit)
      if (*unit == 0) return static_cast<size_t>(unit - text);
    const __m128i zero = _mm_setzero_si128();
    // Blocks up to the first 64-byte boundary, then whole 64-byte lines, which
    // never cross a page either; the line that holds the NUL is searched again
    // block by block.
    for (;; unit += 8) {
      if ((reinterpret_cast<uintptr_t>(unit) & 63) == 0) {
        for (;; unit += 32) {
          const __m128i* line = reinterpret_cast<const __m128i*>(unit);
          const __m128i nuls =
              _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(_mm_load_si128(line), zero),
                                        _mm_cmpeq_epi16(_mm_load_si128(line + 1), zero)),
                           _mm_or_si128(_mm_cmpeq_epi16(_mm_load_si128(line + 2), zero),
                                        _mm_cmpeq_epi16(_mm_load_si128(line + 3), zero)));
          if (_mm_movemask_epi8(nuls) != 0) break;
        }
      }
      const __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(unit));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, zero)));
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
