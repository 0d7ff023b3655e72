// SkipShortBadTags (Scanner.h): a flood of short malformed nodes passed at
// once, which equals scanning each as SCAN_MALFORMED once the diagnostics
// record nothing more.
#include "xml/CharacterClasses.h"
#include "xml/Scanner.h"
#include "xml/ScannerSteps.h"
#include "xml/UnitSearch.h"

using xml_detail::BeginsNoMarkup;

int32_t SkipShortBadTags(const char16_t* text, int32_t pos) {
  // The position lives in a register here: node after node through the
  // cursor would wait for its store to come back every time.
  for (int32_t p = pos;; ) {
    if (text[p] != u'<') return p;
    const char16_t next = text[p + 1];
    if (HasClass(next, CC_NAME_START) || !BeginsNoMarkup(next)) return p;
    const char16_t after = text[p + 2];
    if (after != u'<' && after != u'>') return p;
    const int32_t length = after == u'<' ? 2 : 3;
    int32_t end = p + length;
    // A flood of one node repeated: every copy that the repeating run holds
    // whole, the unit after it included, is such a node too, so the run is
    // measured by blocks and all but its last copy passed at once. That one
    // is left to the loop, whose tests see where the run stops.
    if (text[end] == u'<' && text[end + 1] == next) {
      const int32_t copies = (FindPeriodEnd(text, end, length) - p) / length - 1;
      if (copies > 1) end = p + copies * length;
    }
    p = end;
  }
}
