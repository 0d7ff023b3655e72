#include "xml/accel/ShortStartTagRun.h"

#include "platform/Compiler.h"
#include "xml/CharacterClasses.h"
#include "xml/UnitSearch.h"

// Pushes an entry for each start tag "<X>" or "<XY>" from `pos` on, their
// elements numbered from `element`, and moves `pos` past them. Returns how
// many it pushed. A function of its own, so that the run's few values stay in
// registers instead of competing with the whole parse loop's. Copies of one
// tag straight after it are measured by one block search and pushed as a
// series, without a test of each.
QV_NOINLINE int32_t PushShortStartTags(CNameStack& names, const char16_t* text, int32_t& pos, ElementId element) {
  int32_t at = pos;
  int32_t pushed = 0;
  for (;;) {
    int32_t tagLength = 0;
    bool copyAhead = false; // the tag at `at` repeats the tagLength units before it
    pushed += names.PushEach(element + pushed, [text, &at, &tagLength, &copyAhead]() -> int32_t {
      if (text[at] != u'<' || !HasClass(text[at + 1], CC_NAME_START)) return -1;
      if (text[at + 2] == u'>') {
        tagLength = 3;
      } else if (!EndsTagName(text[at + 2]) && text[at + 3] == u'>') {
        tagLength = 4;
      } else {
        return -1;
      }
      copyAhead = at >= tagLength && text[at + 1] == text[at + 1 - tagLength] &&
                  text[at + 2] == text[at + 2 - tagLength] && text[at - tagLength] == u'<' &&
                  (tagLength == 3 || text[at + 3] == text[at - 1]);
      if (copyAhead) return -1;
      at += tagLength;
      return at - tagLength + 1;
    });
    if (!copyAhead) break;
    // At least the tag at `at` itself: its units equal the ones before it.
    const int32_t copies = (FindPeriodEnd(text, at, tagLength) - at) / tagLength;
    names.PushSeries(at + 1, tagLength, copies, element + pushed);
    pushed += copies;
    at += copies * tagLength;
  }
  pos = at;
  return pushed;
}

