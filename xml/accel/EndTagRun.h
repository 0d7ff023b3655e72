// End tags straight after an end tag, each written "</" name ">" and closing
// the top open element, taken without a scan: equals scanning each and
// closing the top, on every text.
#pragma once

#include <cstdint>

#include "platform/Compiler.h"
#include "xml/NameStack.h"

// Closes, by closeTop(tagStart, tagLength), one top element after another for
// the end tags of that form from `pos` on, and returns where the first other
// node begins. The next position follows from the open name's length, so a
// long run does not wait on one search of the text after another
// (CNameStack::ClosesTop is the name test for the top entry alone). closeTop
// pops the entry it closes from `names`.
template <typename CloseTop>
QV_ALWAYS_INLINE int32_t PassEndTagRun(const char16_t* text, int32_t pos, const CNameStack& names, CloseTop closeTop) {
  while (text[pos] == u'<' && text[pos + 1] == u'/') {
    const int32_t closedLength = names.ClosesTop(text + pos + 2);
    if (closedLength == 0) break;
    closeTop(pos, closedLength + 3);
    pos += closedLength + 3;
  }
  return pos;
}
