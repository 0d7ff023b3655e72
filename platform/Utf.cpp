#include "platform/Utf.h"

#include <bit>

#include "platform/Compiler.h"

#if defined(QV_VECTOR_SSE2)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

#if defined(QV_VECTOR_SSE2)
// Copies units[0, width) as bytes to `bytes` (width 8 or 16) and returns a
// mask of the units above 0x7F, bit i for unit i. Such a unit gives a wrong
// byte; the caller writes that position again.
unsigned CopyAsciiBlock8(const char16_t* units, char* bytes) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(block, block));
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(block, high), _mm_setzero_si128());
  return (static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii, ascii))) & 0xFFu) ^ 0xFFu;
}

unsigned CopyAsciiBlock16(const char16_t* units, char* bytes) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
  const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(low, upper));
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  const __m128i ascii = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(low, high), zero),
                                        _mm_cmpeq_epi16(_mm_and_si128(upper, high), zero));
  return static_cast<unsigned>(_mm_movemask_epi8(ascii)) ^ 0xFFFFu;
}
#endif

// Writes the leading ASCII run of units[0, count) as bytes to `bytes` and
// returns its length. May store bytes past the run (never past `count`
// bytes); the caller overwrites them.
size_t CopyAsciiRun(const char16_t* units, size_t count, char* bytes) {
#if defined(QV_VECTOR_SSE2)
  // Whole blocks only: the last block ends at `count` and may cover units
  // the one before it copied, all ASCII, whose bytes it writes again unchanged.
  if (count >= 16) {
    size_t i = 0;
    for (;;) {
      if (i + 16 > count) i = count - 16;
      const unsigned wide = CopyAsciiBlock16(units + i, bytes + i);
      if (wide) return i + static_cast<size_t>(std::countr_zero(wide));
      i += 16;
      if (i == count) return count;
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
  for (; i < count && units[i] < 0x80; ++i) bytes[i] = static_cast<char>(units[i]);
  return i;
}

// Encodes one code point at `at`; returns the byte after it.
char* EncodeCodePoint(char* at, char32_t cp) {
  if (cp < 0x800) {
    *at++ = static_cast<char>(0xC0 | (cp >> 6));
  } else if (cp < 0x10000) {
    *at++ = static_cast<char>(0xE0 | (cp >> 12));
    *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  } else {
    *at++ = static_cast<char>(0xF0 | (cp >> 18));
    *at++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  *at++ = static_cast<char>(0x80 | (cp & 0x3F));
  return at;
}

} // namespace

size_t EncodeUtf8(std::u16string_view text, char* out) {
  const char16_t* const units = text.data();
  const size_t count = text.size();
  size_t written = CopyAsciiRun(units, count, out);
  size_t i = written;
  while (i < count) {
    char* at = out + written;
    const char16_t unit = units[i];
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
      at = EncodeCodePoint(at, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      i += 2;
    } else {
      at = EncodeCodePoint(at, IsHighSurrogate(unit) || IsLowSurrogate(unit) ? kReplacement : char32_t(unit));
      ++i;
    }
    written = static_cast<size_t>(at - out);
    // Wide units tend to come in runs (a name in a CJK script): the ASCII
    // search starts only where ASCII does. At most three bytes were written
    // for each unit read, so its bytes stay inside MaxUtf8Length(count).
    if (i < count && units[i] >= 0x80) continue;
    const size_t run = CopyAsciiRun(units + i, count - i, at);
    written += run;
    i += run;
  }
  return written;
}

// The output is sized for all-ASCII text first (one byte per unit) and grown
// once, at the first unit above 0x7F, to the most the rest can need.
void AppendUtf8(std::string& out, std::u16string_view text) {
  const size_t start = out.size();
  out.resize(start + text.size());
  const size_t ascii = CopyAsciiRun(text.data(), text.size(), out.data() + start);
  if (ascii == text.size()) return;
  const std::u16string_view rest = text.substr(ascii);
  out.resize(start + ascii + MaxUtf8Length(rest.size()));
  out.resize(start + ascii + EncodeUtf8(rest, out.data() + start + ascii));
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
      out.push_back(kReplacement);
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
      out.push_back(kReplacement);
      i = (read < extra) ? j : i + 1 + extra;
      continue;
    }
    AppendUtf16(out, cp);
    i = j;
  }
  return out;
}

} // namespace platform
