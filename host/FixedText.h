// Bounded reading and copying of fixed-width UTF-16 text slots: the rule by
// which the host and the module read and write the texts of ChangeRecords.h
// and of settings. Part of the contract in host/ (HostApi.h).
//
// A slot is read up to its terminator or its width, whichever comes first. A
// slot that is full without a zero is taken as its width minus one units, like
// every other copy into a fixed buffer, and is never read past.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/Compiler.h"

#if defined(QV_VECTOR_SSE2)
#include <emmintrin.h>
#endif

// The text of a slot of `width` units. The vector path reads whole blocks of
// eight units only while they lie before the slot's last unit.
inline std::u16string_view SlotText(const char16_t* slot, size_t width) {
  const size_t limit = width == 0 ? 0 : width - 1;
  size_t length = 0;
#if defined(QV_VECTOR_SSE2)
  const __m128i zero = _mm_setzero_si128();
  for (; length + 8 <= limit; length += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot + length));
    const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, zero)));
    if (zeros != 0) return std::u16string_view(slot, length + static_cast<size_t>(std::countr_zero(zeros)) / 2);
  }
#endif
  while (length < limit && slot[length] != 0) ++length;
  return std::u16string_view(slot, length);
}

template <size_t Width>
std::u16string_view SlotText(const char16_t (&slot)[Width]) {
  return SlotText(slot, Width);
}

// Copies `text` into a slot of `width` units, cut to width - 1 and terminated.
// Units after the terminator are left as they are.
inline void CopyToSlot(char16_t* slot, size_t width, std::u16string_view text) {
  if (width == 0) return;
  const size_t count = text.size() < width - 1 ? text.size() : width - 1;
  text.copy(slot, count);
  slot[count] = 0;
}

template <size_t Width>
void CopyToSlot(char16_t (&slot)[Width], std::u16string_view text) {
  CopyToSlot(slot, Width, text);
}

// Fills a slot of `width` units with the zero-terminated `text`, cut to
// width - 1: the text, then zeros to the slot's end, each unit written once.
// `text` is read up to its terminator or width - 1 units.
inline void FillSlotWithText(char16_t* slot, size_t width, const char16_t* text) {
  if (width == 0) return;
  size_t count = 0;
  for (; count + 1 < width && text[count] != 0; ++count) slot[count] = text[count];
  std::memset(slot + count, 0, (width - count) * sizeof(char16_t));
}

template <size_t Width>
void FillSlotWithText(char16_t (&slot)[Width], const char16_t* text) {
  FillSlotWithText(slot, Width, text);
}

// Fills the slot `to` with the text of the slot `from`, both of `width`
// units: as FillSlotWithText, but `from` may be read anywhere within its
// width, so the vector path moves whole blocks of eight units, up to the one
// that holds the terminator (the slot's last unit counts as one).
inline void FillSlot(char16_t* to, const char16_t* from, size_t width) {
  size_t done = 0;
#if defined(QV_VECTOR_SSE2)
  const __m128i zero = _mm_setzero_si128();
  const __m128i places = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  for (; done + 8 <= width; done += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
    auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, zero)));
    if (done + 8 == width) zeros |= 0xC000u;
    if (zeros == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done), block);
      continue;
    }
    const auto count = static_cast<short>(std::countr_zero(zeros) / 2);
    const __m128i kept = _mm_and_si128(block, _mm_cmplt_epi16(places, _mm_set1_epi16(count)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done), kept);
    done += 8;
    std::memset(to + done, 0, (width - done) * sizeof(char16_t));
    return;
  }
#endif
  FillSlotWithText(to + done, width - done, from + done);
}

template <size_t Width>
void FillSlot(char16_t (&to)[Width], const char16_t (&from)[Width]) {
  FillSlot(to, from, Width);
}
