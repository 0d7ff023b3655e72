// The attribute state machine of the markup scanner: the walk over a start
// tag's attributes, and over skipped markup, to the unit that ends it. Used
// by the scanner alone; the text it reads is stored as TextStorage.h asks.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/Compiler.h"
#include "xml/CharacterClasses.h"
#include "xml/UnitSearch.h"

namespace xml_detail {

// Attribute state of start tags and skip mode; its quoted states also serve
// the markup declarations inside a document type body.
enum class AttributeState { Plain, AfterEquals, DoubleQuoted, SingleQuoted, Unquoted };

// Runs the attribute state machine from `p` in `state` up to the unit that
// ends the markup: a '>' outside quotes, the end of the text, and in skipped
// markup (ENDS_BEFORE_LESS) a '<', even inside quotes. Returns the index of
// that unit, with `state` as it stands there. Each state is a label, so that
// the common walk (name, '=', quoted value, name, ...) runs straight through.
template <bool ENDS_BEFORE_LESS>
inline int32_t ScanAttributes(const char16_t* text, int32_t p, AttributeState& state) {
  auto endsMarkup = [](char16_t unit) { return unit == 0 || unit == u'>' || (ENDS_BEFORE_LESS && unit == u'<'); };
  char16_t unit;
  switch (state) {
    case AttributeState::Plain: goto plain;
    case AttributeState::AfterEquals: goto afterEquals;
    case AttributeState::DoubleQuoted: goto doubleQuoted;
    case AttributeState::SingleQuoted: goto singleQuoted;
    case AttributeState::Unquoted: goto unquoted;
  }

plain:
  p = ENDS_BEFORE_LESS ? FindUnit<u'=', u'>', u'<'>(text, p) : FindUnit<u'=', u'>'>(text, p);
  if (text[p] != u'=') {
    state = AttributeState::Plain;
    return p;
  }
  ++p;
afterEquals:
  for (;; ++p) {
    unit = text[p];
    if (!IsSpace(unit)) break;
  }
  if (unit == u'"') {
    ++p;
    goto doubleQuoted;
  }
  if (unit == u'\'') {
    ++p;
    goto singleQuoted;
  }
  if (endsMarkup(unit)) {
    state = AttributeState::AfterEquals;
    return p;
  }
  ++p; // the value's first unit
  goto unquoted;

doubleQuoted:
  p = ENDS_BEFORE_LESS ? FindUnit<u'"', u'<'>(text, p) : FindUnit<u'"'>(text, p);
  if (text[p] != u'"') {
    state = AttributeState::DoubleQuoted;
    return p;
  }
  ++p;
  goto plain;

singleQuoted:
  p = ENDS_BEFORE_LESS ? FindUnit<u'\'', u'<'>(text, p) : FindUnit<u'\''>(text, p);
  if (text[p] != u'\'') {
    state = AttributeState::SingleQuoted;
    return p;
  }
  ++p;
  goto plain;

unquoted:
  for (;; ++p) {
    unit = text[p];
    if (endsMarkup(unit)) {
      state = AttributeState::Unquoted;
      return p;
    }
    if (IsSpace(unit)) break;
  }
  ++p;
  goto plain;
}

#if defined(QV_VECTOR_SSE2)
// The units of one 64-byte aligned line of the text (32 units) that the
// attribute machine of a start tag stops at, one bit per unit; the end of the
// text is in every mask. The line is loaded whole, within the reach
// TextStorage.h allows; only the text's first line may begin before the text,
// and its bits there lie before the read position, so they are never used.
// Single quotes are rare, and their values are searched block by block
// instead.
struct TagLine {
  int32_t first; // index of the line's first unit; may lie before the text
  uint32_t plainStops, doubleQuotes; // '=' and '>'; '"'
  uint32_t opensValue;               // '=' whose next unit, in this line, is '"'
};

// The 16-bit masks of two byte vectors as one.
inline uint32_t ByteMask(__m128i low, __m128i high) {
  return static_cast<uint32_t>(_mm_movemask_epi8(low)) | (static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16);
}

// The masks of a line given as its four blocks.
QV_ALWAYS_INLINE void LineMasks(__m128i block0, __m128i block1, __m128i block2, __m128i block3, TagLine& line) {
  // Narrowed to bytes with signed saturation: units below 0x80 keep their
  // value, every other unit becomes 0x7F or 0x80, which the masks never seek.
  const __m128i low = _mm_packs_epi16(block0, block1);
  const __m128i high = _mm_packs_epi16(block2, block3);
  const __m128i endLow = _mm_cmpeq_epi8(low, _mm_setzero_si128());
  const __m128i endHigh = _mm_cmpeq_epi8(high, _mm_setzero_si128());
  const __m128i equals = _mm_set1_epi8('=');
  const __m128i greater = _mm_set1_epi8('>');
  const __m128i doubleQuote = _mm_set1_epi8('"');
  const __m128i equalsLow = _mm_cmpeq_epi8(low, equals);
  const __m128i equalsHigh = _mm_cmpeq_epi8(high, equals);
  const uint32_t equalSigns = ByteMask(equalsLow, equalsHigh);
  line.plainStops = equalSigns | ByteMask(_mm_or_si128(endLow, _mm_cmpeq_epi8(low, greater)),
                                          _mm_or_si128(endHigh, _mm_cmpeq_epi8(high, greater)));
  const uint32_t quotes = ByteMask(_mm_cmpeq_epi8(low, doubleQuote), _mm_cmpeq_epi8(high, doubleQuote));
  line.doubleQuotes = quotes | ByteMask(endLow, endHigh);
  line.opensValue = equalSigns & (quotes >> 1);
}

// The line that holds text[p]. REQUIRES: the line begins at or after `text`,
// or (outside the sanitizers' builds) it is the text's first line.
QV_ALWAYS_INLINE void LoadTagLine(const char16_t* text, int32_t p, TagLine& line) {
  const char* const start = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(text + p) & ~uintptr_t{63});
  auto load = [start](int block) { return _mm_load_si128(reinterpret_cast<const __m128i*>(start + 16 * block)); };
  line.first = static_cast<int32_t>((start - reinterpret_cast<const char*>(text)) >> 1);
  LineMasks(load(0), load(1), load(2), load(3), line);
}

// The line that holds text[p], which begins before the text. Its blocks
// before the text count as zero units; the block the text begins in, when
// the text is not 16-byte aligned, is its units in the text after zero units.
QV_NOINLINE inline void LoadFirstTagLine(const char16_t* text, int32_t p, TagLine& line) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(text + p) & ~uintptr_t{63};
  const uintptr_t textAddress = reinterpret_cast<uintptr_t>(text);
  auto load = [&](int block) {
    const uintptr_t blockAddress = address + 16 * static_cast<uintptr_t>(block);
    if (blockAddress >= textAddress) return _mm_load_si128(reinterpret_cast<const __m128i*>(blockAddress));
    if (blockAddress + 16 <= textAddress) return _mm_setzero_si128();
    alignas(16) char16_t units[8] = {};
    const size_t before = (textAddress - blockAddress) / 2;
    for (size_t i = before; i < 8; ++i) units[i] = text[i - before];
    return _mm_load_si128(reinterpret_cast<const __m128i*>(units));
  };
  line.first = -static_cast<int32_t>((textAddress - address) / 2);
  LineMasks(load(0), load(1), load(2), load(3), line);
}

// The first unit at or after `p` whose bit is set in `select` of its line,
// loading later lines as needed; the end of the text is always one.
template <typename Select>
inline int32_t NextStop(const char16_t* text, int32_t p, TagLine& line, Select select) {
  for (;;) {
    const int32_t offset = p - line.first;
    if (offset < 32) {
      const uint32_t stops = select(line) & (~0u << offset);
      if (stops != 0) return line.first + std::countr_zero(stops);
      p = line.first + 32; // no end of text in this line, so the next may be loaded
    }
    LoadTagLine(text, p, line);
  }
}

// ScanAttributes<false> from the plain state, for the start tags outside a
// document type body: it walks the stop units of whole lines by their bits,
// and hands an unquoted value or white space after '=' to ScanAttributes.
// The read position of the common walk (name, '="', value, '"', ...) is kept
// as its one bit in the line, so that each stop costs a few bit operations
// and no load of its unit: the walk of a tag is one chain of dependent steps,
// and these are its shortest. A bit shifted past the line is zero, which
// finds no stop, so the walk goes on at the next line's first unit.
// The walk starts at `nameStart` (< p), where the tag's name began: the
// name's units are no stops but for a '=', so unless the first stop is a '='
// inside the name, the walk from there is the walk from p, and it need not
// wait for the end of the name to be found. REQUIRES: no NUL before p.
QV_ALWAYS_INLINE int32_t ScanStartTagAttributes(const char16_t* text, int32_t nameStart, int32_t p,
                                                AttributeState& state) {
  TagLine line;
#if defined(QV_ADDRESS_SANITIZER) || defined(QV_THREAD_SANITIZER)
  const bool loadWhole = (reinterpret_cast<uintptr_t>(text + nameStart) & ~uintptr_t{63}) >= reinterpret_cast<uintptr_t>(text);
#else
  // The text's first line is loaded whole, as TextStorage.h allows: its units
  // before the text lie before nameStart, and no bit of a mask below the
  // walk's position is ever used. The sanitizers would report them.
  constexpr bool loadWhole = true;
#endif
  if (loadWhole) {
    LoadTagLine(text, nameStart, line);
  } else {
    LoadFirstTagLine(text, nameStart, line);
  }
  uint32_t at = 1u << (nameStart - line.first);
  {
    uint32_t stops = line.plainStops & (0u - at);
    while (stops == 0) {
      LoadTagLine(text, line.first + 32, line);
      stops = line.plainStops;
    }
    at = stops & (0u - stops);
    if (line.first + std::countr_zero(at) < p) { // a '=' in the name
      if (p - line.first >= 32) LoadTagLine(text, p, line);
      at = 1u << (p - line.first);
    }
  }
  for (;;) {
    uint32_t stops = line.plainStops & (0u - at);
    while (stops == 0) {
      LoadTagLine(text, line.first + 32, line);
      stops = line.plainStops;
    }
    at = stops & (0u - stops);
    if ((at & line.opensValue) != 0) {
      // The closing quote: the first '"' after the opening one.
      uint32_t quotes = line.doubleQuotes & (0u - (at << 2));
      while (quotes == 0) {
        LoadTagLine(text, line.first + 32, line);
        quotes = line.doubleQuotes;
      }
      at = quotes & (0u - quotes);
      if ((at & line.plainStops) != 0) { // the end of the text
        state = AttributeState::DoubleQuoted;
        return line.first + std::countr_zero(at);
      }
      at <<= 1;
      continue;
    }
    p = line.first + std::countr_zero(at);
    if (text[p] != u'=') { // '>' or the end of the text
      state = AttributeState::Plain;
      return p;
    }
    // A '=' whose quote lies in the next line, or that no '"' follows.
    const char16_t quote = text[p + 1];
    if (quote == u'"') {
      p = NextStop(text, p + 2, line, [](const TagLine& l) { return l.doubleQuotes; });
    } else if (quote == u'\'') {
      // Rare enough to take the block search.
      p = FindUnit<u'\''>(text, p + 2);
    } else {
      state = AttributeState::AfterEquals;
      return ScanAttributes<false>(text, p + 1, state);
    }
    if (text[p] == 0) {
      state = quote == u'"' ? AttributeState::DoubleQuoted : AttributeState::SingleQuoted;
      return p;
    }
    ++p;
    if (p - line.first >= 32) LoadTagLine(text, p, line);
    at = 1u << (p - line.first);
  }
}
#else
QV_ALWAYS_INLINE int32_t ScanStartTagAttributes(const char16_t* text, int32_t nameStart, int32_t p,
                                                AttributeState& state) {
  (void)nameStart;
  return ScanAttributes<false>(text, p, state);
}
#endif

// Whether the '>' at `p` ends a start tag as an empty-element tag: the unit
// before it is '/', unless an unquoted value is open and the unit before that
// '/' is not a before-slash unit (in <a href=x/> the '/' belongs to the
// value). Units before `nameEnd`, where the tag name ended, count as none.
inline bool EndsEmptyElement(const char16_t* text, int32_t p, int32_t nameEnd, AttributeState state) {
  if (p - 1 < nameEnd || text[p - 1] != u'/') return false;
  if (state != AttributeState::Unquoted) return true;
  return p - 2 >= nameEnd && HasClass(text[p - 2], CC_BEFORE_SLASH);
}

} // namespace xml_detail
