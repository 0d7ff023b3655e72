// The parts of the markup scan that the scanner (Scanner.cpp) and its
// shortcuts (xml/accel/) share. Internal to the scanner.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/Compiler.h"
#include "xml/CharacterClasses.h"
#include "xml/ParseReport.h"
#include "xml/Scanner.h"
#include "xml/UnitSearch.h"

namespace xml_detail {

// The first tag-name end unit at or after `p`, which is no later than the end
// of the text. With SSE2, eight units at a time from p: the units below '@'
// are the candidates, and each is tested in turn, since digits, '-', '.' and
// ':' are name units too. A block from p may reach seven units past the NUL,
// which the text's room after it holds (TextStorage.h).
inline int32_t FindTagNameEnd(const char16_t* text, int32_t p) {
#if defined(QV_VECTOR_SSE2)
  // Many names end within a unit of p, before a block would pay off.
  if (EndsTagName(text[p])) return p;
  const __m128i belowAt = _mm_set1_epi16(u'@' - 1);
  for (;; p += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
    // Two bits per unit at or below '?'.
    unsigned candidates = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(block, belowAt), _mm_setzero_si128())));
    for (; candidates != 0; candidates &= candidates - 1) {
      const int32_t q = p + std::countr_zero(candidates) / 2;
      if (EndsTagName(text[q])) return q;
      candidates &= candidates - 1;
    }
  }
#else
  while (!EndsTagName(text[p])) ++p;
  return p;
#endif
}

// Whether `unit`, after a '<', begins no markup: no name, no end tag,
// processing instruction or declaration, and not the end of the text.
// REQUIRES: `unit` is no name-start unit.
inline bool BeginsNoMarkup(char16_t unit) { return unit != 0 && unit != u'/' && unit != u'?' && unit != u'!'; }

// Finishes a node: the token gets the kind and the units from its start to
// cursor.pos.
inline int32_t Finish(const ScanCursor& cursor, ScanToken& token, int32_t kind) {
  token.kind = kind;
  token.length = cursor.pos - token.start;
  return kind;
}

// The text ended inside markup.
inline int32_t FinishUnterminated(ScanCursor& cursor, ScanToken& token, int32_t end, const char16_t* type) {
  cursor.pos = end;
  AddReportEntry(token.diagnostics, u"unterminated_tag_syntax", type, ReportTextAttribute::Type, token.start, -1);
  return Finish(cursor, token, SCAN_MALFORMED);
}

// The general markup scan, one unit at a time by the full set of rules, from
// the '<' at cursor.pos: comments, CDATA sections, processing instructions,
// document type declarations with the nodes of their bodies, and a '<' that
// ends the text. REQUIRES: the unit at cursor.pos is '<'.
int32_t ScanMarkup(ScanCursor& cursor, ScanToken& token);

} // namespace xml_detail
