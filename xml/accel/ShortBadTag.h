// A malformed node of two or three units ('<', a unit that begins no markup,
// then '<' or '>' through it) finished without the call to the general path
// once the diagnostics are full: equals the rules on every such node, which
// records nothing then.
//
// Included by Scanner.cpp alone. Runs of these nodes (<<<< or < < <) after a
// full report are the hostile floods; the parse passes most of them by
// SkipShortBadTags, and this takes the ones it does not.
#pragma once

#include <cstdint>

#include "platform/Compiler.h"
#include "xml/ParseReport.h"
#include "xml/Scanner.h"
#include "xml/ScannerSteps.h"

namespace xml_detail {

// The node at `p`, whose second unit begins no markup (BeginsNoMarkup), when it is of that form
// and token.diagnostics is full: true when it is finished, as SCAN_MALFORMED.
QV_ALWAYS_INLINE bool TakeShortBadTag(ScanCursor& cursor, ScanToken& token, int32_t p) {
  const char16_t after = cursor.text[p + 2];
  if ((after != u'<' && after != u'>') || !ReportIsFull(token.diagnostics)) return false;
  cursor.pos = after == u'>' ? p + 3 : p + 2;
  Finish(cursor, token, SCAN_MALFORMED);
  return true;
}

} // namespace xml_detail
