#include "platform/Utf.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/Compiler.h"

#if defined(QV_VECTOR_SSE2)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
  }
}

#if defined(QV_VECTOR_SSE2)
// Bit i set for each unit i of the 16 in `low` and `upper` above 0x7F, given
// `packed`, their bytes by unsigned saturation. That saturation keeps bit 7
// for 0x80..0x7FFF (0xFF from 0x100 up) but gives 0 for 0x8000..0xFFFF, which
// the signed one, negative, gives with bit 7 set.
unsigned WideUnits(__m128i packed, __m128i low, __m128i upper) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(packed, _mm_packs_epi16(low, upper))));
}

// Copies units[0, 16) as bytes to `bytes` and returns the mask of the units
// above 0x7F, bit i for unit i. Such a unit gives a wrong byte; the caller
// writes that position again.
unsigned CopyAsciiBlock16(const char16_t* units, char* bytes) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
  const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8));
  const __m128i packed = _mm_packus_epi16(low, upper);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), packed);
  return WideUnits(packed, low, upper);
}

// As CopyAsciiBlock16 for units[0, 8): reads 16 bytes, stores 8.
unsigned CopyAsciiBlock8(const char16_t* units, char* bytes) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
  const __m128i packed = _mm_packus_epi16(block, block);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), packed);
  return WideUnits(packed, block, block) & 0xFFu;
}

// Copies units[0, 32) as bytes to `bytes`; true when all of them are ASCII.
// Only the OR of the four vectors is tested: a sum saturating at 0xFFFF
// reaches 0x8000 in a lane exactly where some unit is above 0x7F.
bool CopyAsciiBlock32(const char16_t* units, char* bytes) {
  const __m128i* const from = reinterpret_cast<const __m128i*>(units);
  const __m128i a = _mm_loadu_si128(from);
  const __m128i b = _mm_loadu_si128(from + 1);
  const __m128i c = _mm_loadu_si128(from + 2);
  const __m128i d = _mm_loadu_si128(from + 3);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(a, b));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 16), _mm_packus_epi16(c, d));
  const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
  const __m128i lanes = _mm_adds_epu16(any, _mm_set1_epi16(0x7F80));
  return (_mm_movemask_epi8(lanes) & 0xAAAA) == 0; // each lane's upper byte
}
#endif

#if !defined(QV_VECTOR_SSE2)
// The four units of a little-endian word, each below 0x80, as four bytes in
// the same order.
uint32_t GatherAsciiBytes(uint64_t word) {
  word = (word | (word >> 8)) & 0x0000FFFF0000FFFFu;
  return static_cast<uint32_t>(word | (word >> 16));
}
#endif

// Writes the leading ASCII run of units[0, count) as bytes to `bytes` and
// returns its length. May store bytes past the run (never past `count`
// bytes); the caller overwrites them.
QV_ALWAYS_INLINE size_t CopyAsciiRun(const char16_t* units, size_t count, char* bytes) {
#if defined(QV_VECTOR_SSE2)
  if (count >= 16) {
    size_t i = 0;
    while (i + 32 <= count && CopyAsciiBlock32(units + i, bytes + i)) i += 32;
    // Fewer than 32 units left, or a wide one among the next 32: blocks of 16
    // whose masks place it, the last ending at `count` and maybe covering
    // units already copied, all ASCII, whose bytes it writes again unchanged.
    for (;;) {
      if (i == count) return count;
      if (i + 16 > count) i = count - 16;
      const unsigned wide = CopyAsciiBlock16(units + i, bytes + i);
      if (wide) return i + static_cast<size_t>(std::countr_zero(wide));
      i += 16;
    }
  }
  if (count >= 8) {
    unsigned wide = CopyAsciiBlock8(units, bytes);
    if (wide) return static_cast<size_t>(std::countr_zero(wide));
    wide = CopyAsciiBlock8(units + count - 8, bytes + count - 8);
    return wide ? count - 8 + static_cast<size_t>(std::countr_zero(wide)) : count;
  }
#endif
  size_t i = 0;
#if !defined(QV_VECTOR_SSE2)
  if constexpr (std::endian::native == std::endian::little) {
    // Eight units a step while all of them are ASCII, as two 64-bit words of
    // four: one test for the eight, each word's low bytes gathered by shifts.
    constexpr uint64_t ABOVE_ASCII = 0xFF80FF80FF80FF80u;
    for (; i + 8 <= count; i += 8) {
      uint64_t low = 0;
      uint64_t high = 0;
      std::memcpy(&low, units + i, sizeof low);
      std::memcpy(&high, units + i + 4, sizeof high);
      if (((low | high) & ABOVE_ASCII) != 0) break;
      const uint32_t first = GatherAsciiBytes(low);
      const uint32_t second = GatherAsciiBytes(high);
      std::memcpy(bytes + i, &first, sizeof first);
      std::memcpy(bytes + i + 4, &second, sizeof second);
    }
  }
#endif
  for (; i < count && units[i] < 0x80; ++i) bytes[i] = static_cast<char>(units[i]);
  return i;
}

void PutThreeBytes(char* at, char32_t cp) {
  at[0] = static_cast<char>(0xE0 | (cp >> 12));
  at[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  at[2] = static_cast<char>(0x80 | (cp & 0x3F));
}

// Encodes the unit at `unit`, from 0xD800 up, and for a surrogate pair the
// one after it, at `at`; advances both past what it read and wrote.
void EncodeFromSurrogates(const char16_t*& unit, const char16_t* end, char*& at) {
  const char32_t first = *unit++;
  if (first >= 0xE000) {
    PutThreeBytes(at, first);
    at += 3;
    return;
  }
  const char32_t second = unit != end ? *unit : 0;
  if (first >= 0xDC00 || second - 0xDC00 >= 0x400) {
    PutThreeBytes(at, REPLACEMENT);
    at += 3;
    return;
  }
  ++unit;
  const char32_t cp = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  at[0] = static_cast<char>(0xF0 | (cp >> 18));
  at[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  at[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  at[3] = static_cast<char>(0x80 | (cp & 0x3F));
  at += 4;
}

// Copies the ASCII run that starts at `unit` (an ASCII unit after a wide
// one) to `at` and advances both past it; true when it reaches `end`. At
// most one byte a unit is written, and the room past `at` is at least three
// bytes a unit left, so a block store of eight bytes for eight units read
// stays within it.
bool CopyAsciiAfterWide(const char16_t*& unit, const char16_t* const end, char*& at) {
#if defined(QV_VECTOR_SSE2)
  // Short runs are the rule (a slash, a space, a field's punctuation): blocks
  // of eight, whose mask places the next wide unit; a run that fills two of
  // them goes on in the larger blocks.
  for (int block = 0; block < 2 && end - unit >= 8; ++block) {
    const unsigned wide = CopyAsciiBlock8(unit, at);
    if (wide) {
      const auto ascii = static_cast<size_t>(std::countr_zero(wide));
      unit += ascii;
      at += ascii;
      return false;
    }
    unit += 8;
    at += 8;
  }
  if (end - unit < 8) {
    while (unit != end && *unit < 0x80) *at++ = static_cast<char>(*unit++);
    return unit == end;
  }
#else
  // Unit by unit for its first few units, and only then, if it goes on, in
  // blocks.
  constexpr ptrdiff_t UNIT_BY_UNIT = 4;
  const char16_t* const stop = end - unit > UNIT_BY_UNIT ? unit + UNIT_BY_UNIT : end;
  while (unit != stop && *unit < 0x80) *at++ = static_cast<char>(*unit++);
  if (unit == end) return true;
  if (unit != stop || *unit >= 0x80) return false;
#endif
  const size_t run = CopyAsciiRun(unit, static_cast<size_t>(end - unit), at);
  unit += run;
  at += run;
  return unit == end;
}

// Encodes [unit, end), which starts with a unit above 0x7F, at `at`; returns
// the byte after the last one written. At most three bytes a unit read: the
// bound MaxUtf8Length gives. Wide units tend to come in runs (a name in a CJK
// script, 0x800..0xD7FF, tested first) with short ASCII between them.
char* EncodeFromWide(const char16_t* unit, const char16_t* const end, char* at) {
  for (;;) {
    for (;;) {
      const char32_t wide = *unit;
      if (wide - 0x800 < 0xD800 - 0x800) {
        PutThreeBytes(at, wide);
        at += 3;
        ++unit;
      } else if (wide < 0x80) {
        break;
      } else if (wide < 0x800) {
        at[0] = static_cast<char>(0xC0 | (wide >> 6));
        at[1] = static_cast<char>(0x80 | (wide & 0x3F));
        at += 2;
        ++unit;
      } else {
        EncodeFromSurrogates(unit, end, at);
      }
      if (unit == end) return at;
    }
    if (CopyAsciiAfterWide(unit, end, at)) return at;
  }
}

} // namespace

size_t EncodeUtf8(std::u16string_view text, char* out) {
  const size_t ascii = CopyAsciiRun(text.data(), text.size(), out);
  if (ascii == text.size()) return ascii;
  const char* const end = EncodeFromWide(text.data() + ascii, text.data() + text.size(), out + ascii);
  return static_cast<size_t>(end - out);
}

// The output is sized for all-ASCII text first (one byte per unit) and grown
// once, at the first unit above 0x7F, to the most the rest can need.
void AppendUtf8(std::string& out, std::u16string_view text) {
  const size_t start = out.size();
  out.resize(start + text.size());
  const size_t ascii = CopyAsciiRun(text.data(), text.size(), out.data() + start);
  if (ascii == text.size()) return;
  const size_t rest = text.size() - ascii;
  out.resize(start + ascii + MaxUtf8Length(rest));
  char* const from = out.data() + start + ascii;
  const char* const end = EncodeFromWide(text.data() + ascii, text.data() + text.size(), from);
  out.resize(start + ascii + static_cast<size_t>(end - from));
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(out, text);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1; cp = lead & 0x1F; minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2; cp = lead & 0x0F; minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3; cp = lead & 0x07; minimum = 0x10000;
    } else {
      out.push_back(REPLACEMENT);
      ++i;
      continue;
    }
    size_t j = i + 1;
    int read = 0;
    while (read < extra && j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
      ++j;
      ++read;
    }
    if (read < extra || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(REPLACEMENT);
      i = (read < extra) ? j : i + 1 + extra;
      continue;
    }
    AppendUtf16(out, cp);
    i = j;
  }
  return out;
}

} // namespace platform
