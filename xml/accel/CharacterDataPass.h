// Character data passed without a node of its own, for a caller that reads
// none (ScanMarkupNode): equals the text and white-space nodes ScanNode
// returns from a unit that is neither '<' nor the NUL up to the next '<' or
// the end of the text, on every text.
#pragma once

#include <cstdint>

#include "platform/Compiler.h"
#include "xml/CharacterClasses.h"
#include "xml/UnitSearch.h"

namespace xml_detail {

// Where the character data from `p` ends: at the next '<' or the end of the
// text. REQUIRES: the unit at `p` is neither '<' nor the NUL. The white space
// between tags is mostly a few units: passed unit by unit, the next tag's
// position does not wait for a block search.
QV_ALWAYS_INLINE int32_t PassCharacterData(const char16_t* text, int32_t p) {
  int32_t q = p + 1;
  while (IsSpace(text[q])) ++q;
  return text[q] == u'<' ? q : FindUnit<u'<'>(text, q);
}

} // namespace xml_detail
