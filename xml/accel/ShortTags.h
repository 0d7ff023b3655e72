// Start and end tags of a short name without attributes ("<name>",
// "</name>") finished where the name ends, within one block of its units,
// without the call to the general paths: equals the rules on every start and
// end tag whose name ends at '>' among the units looked at.
//
// Included by Scanner.cpp alone: the scan enters these from the first steps of
// a start tag and of an end tag, before anything else is called.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/Compiler.h"
#include "xml/CharacterClasses.h"
#include "xml/Scanner.h"
#include "xml/ScannerSteps.h"

namespace xml_detail {

// No unit before the result ends a name that goes on at `p` (every tag-name
// end unit lies below '@', and the result is the first of the eight units from
// p below it, or p + 8), on every text whose NUL lies at or after p. When the
// unit there is '>' it ends the name. The unit at p + 8 is read only when the
// eight before it hold no NUL, so the block lies inside the room after the
// NUL. Without SSE2 it looks at no unit and gives p.
QV_ALWAYS_INLINE int32_t NameBlockEnd(const char16_t* text, int32_t p) {
#if defined(QV_VECTOR_SSE2)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
  const unsigned below = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_cmpeq_epi16(_mm_subs_epu16(block, _mm_set1_epi16(u'@' - 1)), _mm_setzero_si128())));
  return p + std::countr_zero(below | 0x10000u) / 2;
#else
  (void)text;
  return p;
#endif
}

// The start tag at `p` ('<' and a name-start unit): where its name is known to
// end or to go on, NameBlockEnd's promise, on every text. A name of one unit
// is told by a branch, not by the block: the next node's position then does
// not wait for the block's search.
QV_ALWAYS_INLINE int32_t StartTagNameBound(const char16_t* text, int32_t p) {
  return text[p + 2] == u'>' ? p + 2 : NameBlockEnd(text, p + 2);
}

// The end tag at `p` ("</"): where its name is known to end or to go on,
// NameBlockEnd's promise, on every text; a name of one unit by a branch, as
// for start tags.
QV_ALWAYS_INLINE int32_t EndTagNameBound(const char16_t* text, int32_t p) {
  return !EndsTagName(text[p + 2]) && text[p + 3] == u'>' ? p + 3 : NameBlockEnd(text, p + 2);
}

// Finishes the tag of `kind` at token.start whose name from `nameStart` ends
// at the '>' at `end`: the node the rules give for it, name range included.
QV_ALWAYS_INLINE int32_t FinishShortTag(ScanCursor& cursor, ScanToken& token, int32_t nameStart, int32_t end,
                                        int32_t kind) {
  cursor.tokenStart = nameStart;
  cursor.tokenEnd = end - 1;
  cursor.pos = end + 1;
  return Finish(cursor, token, kind);
}

} // namespace xml_detail
