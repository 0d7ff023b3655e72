// Setting a text and building its element index in one pass of the scanner,
// with the fixed recovery from malformed markup.
#include <string>

#include "platform/Compiler.h"

#if defined(QV_VECTOR_SSE2)
#include <emmintrin.h>
#endif

#include "xml/NameStack.h"
#include "xml/ParseReport.h"
#include "xml/PendingRecords.h"
#include "xml/UnitSearch.h"
#include "xml/IndexBuilder.h"
#include "xml/XmlDocument.h"

namespace {

// A NUL-terminated copy of a name in the text, for a report entry. The buffer
// is reused, so reporting costs no allocation once it has grown.
const char16_t* NameText(std::u16string& buffer, std::u16string_view text, int32_t start, int32_t length) {
  buffer.assign(text, static_cast<size_t>(start), static_cast<size_t>(length));
  return buffer.c_str();
}

// Where the run of copies of the `length` units before `pos` that begins at
// `pos` ends. A copy of an end tag scans as the same end tag, since the scanner
// reads nothing past its '>'. The run repeats with period `length` exactly as
// far as it consists of whole copies.
int32_t SkipCopies(const char16_t* text, int32_t pos, int32_t length) {
  const int32_t repeated = FindPeriodEnd(text, pos, length) - pos;
  return pos + repeated - repeated % length;
}

// All eight words of a record in two 16-byte stores. A text of many small
// elements writes records far beyond the cache; each store waits in the
// store queue for its line, and eight single-word stores per record fill the
// queue four times sooner than two wide ones.
inline void WriteRecord(ElementRecord& record, int32_t start, int32_t length, uint32_t tagLengths, uint32_t flags,
                        ElementId parentId, ElementId firstChildId, ElementId nextId, ElementId prevId) {
#if !defined(QV_VECTOR_SSE2)
  record.start = start;
  record.length = length;
  record.SetTagLengths(tagLengths, tagLengths >> 22);
  record.flags = flags;
  record.parentId = parentId;
  record.firstChildId = firstChildId;
  record.nextId = nextId;
  record.prevId = prevId;
#else
  const __m128i low = _mm_set_epi32(static_cast<int32_t>(flags), static_cast<int32_t>(tagLengths), length, start);
  const __m128i high = _mm_set_epi32(prevId, nextId, firstChildId, parentId);
  auto* words = reinterpret_cast<__m128i*>(&record);
  _mm_storeu_si128(words, low);
  _mm_storeu_si128(words + 1, high);
#endif
}

// The record of pending entry `entry` as the parse leaves an open element:
// the only child of the entry below, and the parent of the one above up to
// the top of its run. Its next sibling is none.
struct OpenRecord {
  int32_t start;
  uint32_t tagLength; // "<X>" or "<XY>"
  uint32_t flags;
  ElementId parentId;
  ElementId firstChildId;
  ElementId prevId;
};

OpenRecord PendingOpenRecord(const CNameStack& names, const char16_t* text, int32_t runTop, int32_t entry) {
  const int32_t nameStart = names.NameStart(entry);
  // Below the top of its run the next entry's name follows straight after it.
  const int32_t tagLength =
      entry < runTop ? names.NameStart(entry + 1) - nameStart : (text[nameStart + 1] == u'>' ? 3 : 4);
  return OpenRecord{nameStart - 1,
                    static_cast<uint32_t>(tagLength),
                    (static_cast<uint32_t>(entry - 1) & ELEM_LEVEL_MASK) | ELEM_FIRST_CHILD,
                    names.Element(entry - 1),
                    entry < runTop ? names.Element(entry + 1) : 0,
                    names.Element(entry)};
}

// Writes the whole record of pending entry `entry` as the parse leaves an
// open element.
void WritePending(ElementRecord& record, const CNameStack& names, const char16_t* text, int32_t runTop,
                  int32_t entry) {
  const OpenRecord open = PendingOpenRecord(names, text, runTop, entry);
  WriteRecord(record, open.start, static_cast<int32_t>(open.tagLength), open.tagLength, open.flags, open.parentId,
              open.firstChildId, 0, open.prevId);
}

// Writes the pending records of entries `from` and above as open elements
// and returns `pending` without them. Out of line: a text without runs of
// short start tags never calls it.
QV_NOINLINE PendingRecords SettlePending(ElementRecord* const* pages, const CNameStack& names, const char16_t* text,
                                         PendingRecords pending, int32_t from) {
  for (int32_t entry = from > pending.first ? from : pending.first; entry <= pending.last; ++entry) {
    const ElementId element = names.Element(entry);
    WritePending(pages[element >> INDEX_PAGE_SHIFT][element & (INDEX_PAGE_RECORDS - 1)], names, text, pending.runTop,
                 entry);
  }
  pending.KeepBelow(from);
  return pending;
}

// The implicit close of pending entries `first` .. `last`, each the only
// child of the entry below and the parent of the entry above, which is still
// on the stack: every record written once, straight from the stack, as a
// leaf in the chain of `holder`'s children.
void ClosePendingChain(ElementRecord* const* pages, const CNameStack& names, ElementId holder, int32_t first,
                       int32_t last) {
  for (int32_t entry = first; entry <= last; ++entry) {
    const ElementId element = names.Element(entry);
    const int32_t nameStart = names.NameStart(entry);
    const int32_t tagLength = names.NameStart(entry + 1) - nameStart;
    WriteRecord(pages[element >> INDEX_PAGE_SHIFT][element & (INDEX_PAGE_RECORDS - 1)], nameStart - 1, tagLength,
                static_cast<uint32_t>(tagLength), (static_cast<uint32_t>(entry - 1) & ELEM_LEVEL_MASK) | ELEM_UNENDED,
                holder, 0, names.Element(entry + 1), names.Element(entry - 1));
  }
}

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

} // namespace

ElementId CIndexBuilder::ParseAccelerated() {
  CXmlDocument& d = m_document;
  ScanCursor cursor;
  cursor.text = d.m_textView.data();
  CNameStack names(d.m_textView.data());
  ScanToken token;
  std::u16string nameBuffer;
  // The page table in a local: the loop's stores to records would otherwise
  // make every record lookup read it again through the document. It changes
  // only when the index grows.
  ElementRecord* const* pages = d.m_index->pages;
  auto at = [&pages](ElementId id) -> ElementRecord& {
    return pages[id >> INDEX_PAGE_SHIFT][id & (INDEX_PAGE_RECORDS - 1)];
  };
  ElementId parent = 0;
  // The last child of `parent`, 0 when it has none, kept here rather than read
  // from the parent's first child: that record was often written just before,
  // and the read would wait for the write.
  ElementId lastChild = 0;
  // The records of open elements that a run of short start tags opened are
  // written once: in their final form by an implicit close, or as open
  // elements by settle(from), which writes those of entries `from` and up,
  // before any other step reads or links them. A lone end tag or a malformed
  // node settles only the top, which it marks. An end tag settles every one
  // left after its implicit close, in one forward pass, before it closes the
  // top: the end tags after it then meet records already written, instead of
  // lines never touched before, one after another from the top down.
  PendingRecords pending;
  auto settle = [&](int32_t from) {
    if (pending.last >= from) pending = SettlePending(pages, names, d.m_textView.data(), pending, from);
  };

  // Closes the element of the top entry with the end tag of `tagLength`
  // units that begins at `tagStart`.
  auto closeTop = [&](int32_t tagStart, int32_t tagLength) {
    const ElementId closed = names.Element(names.Top());
    ElementRecord& record = at(closed);
    record.length = tagStart + tagLength - record.start;
    record.SetTagLengths(record.startTagLength, static_cast<uint32_t>(tagLength));
    parent = record.parentId;
    lastChild = closed;
    names.Pop();
  };

  for (;;) {
    switch (ScanMarkupNode(cursor, token)) {
      case NodeKind::START_TAG: {
        const ElementId element = d.NewRecord();
        pages = d.m_index->pages; // growth may have replaced the table or moved page 0
        ElementRecord& record = at(element);
        uint32_t flags = static_cast<uint32_t>(names.Top()) & ELEM_LEVEL_MASK;
        ElementId prevId;
        // Linked as the last child of the parent.
        if (lastChild != 0) {
          at(lastChild).nextId = element;
          at(at(parent).firstChildId).prevId = element;
          prevId = lastChild;
        } else {
          // A pending element has no child: until an end tag settles them
          // all, the parent of a start tag after a run has no last child.
          settle(1);
          at(parent).firstChildId = element;
          prevId = element;
          flags |= ELEM_FIRST_CHILD;
        }
        WriteRecord(record, token.start, token.length, static_cast<uint32_t>(token.length) & 0x3FFFFF, flags, parent, 0, 0,
                    prevId);
        if ((token.tokenFlags & TOKEN_EMPTY_ELEMENT) != 0) {
          lastChild = element;
        } else {
          // Its length is set again when it is closed.
          names.Push(cursor.tokenStart, element);
          parent = element;
          lastChild = 0;
          // After such a tag itself, start tags straight after it with a name
          // of one or two units and no attributes ("<a>", "<ab>"), each
          // opening the first child of the one before, are taken here without
          // a scan: the next position follows from a branch on the unit that
          // ends the name, not from a search of the text. Every unit from '@'
          // up is a name unit. A text of longer tags pays one test per tag.
          // Their records stay pending: only their name-stack entries are
          // written here, and their numbers handed out after the run.
          if (token.length > 4) break;
          const int32_t pushed = PushShortStartTags(names, cursor.text, cursor.pos, d.m_nextRecord);
          if (pushed != 0) {
            const ElementId child = d.m_nextRecord + pushed;
            record.firstChildId = d.m_nextRecord;
            pending.first = names.Top() - pushed + 1;
            pending.last = names.Top();
            pending.runTop = names.Top();
            d.TakeRecordsUpTo(child);
            pages = d.m_index->pages;
            parent = child - 1;
          }
        }
        break;
      }
      case NodeKind::END_TAG: {
        const int32_t nameLength = cursor.tokenEnd - cursor.tokenStart + 1;
        const int32_t entry = names.FindInnermost(cursor.tokenStart, nameLength);
        if (entry == 0) {
          settle(names.Top());
          at(0).flags |= DOC_MALFORMED;
          at(parent).flags |= ELEM_HAS_ERROR;
          if (!ReportIsFull(d.m_report)) {
            AddReportEntry(d.m_report, u"lone_end_tag", NameText(nameBuffer, d.m_textView, cursor.tokenStart, nameLength),
                           ReportTextAttribute::TagName, token.start, -1);
          } else {
            // Copies of this tag straight after it meet the same open names
            // and would set only the flags just set: a flood of one lone end
            // tag passes without a scan or a name search per copy. The tag
            // ends where the read position stands.
            cursor.pos = SkipCopies(cursor.text, cursor.pos, token.length);
          }
          break;
        }
        // The '/' of this end tag closes the elements opened inside it. Their
        // content moves up into the closed one, which stays its parent's last
        // child.
        if (entry < names.Top()) {
          CloseImplicitly(names, pending, entry, cursor.tokenStart - 1, nameBuffer);
          pending.KeepBelow(entry);
        }
        settle(1);
        closeTop(token.start, token.length);
        // End tags straight after it that close one open element after
        // another, each written as "</" name ">", are taken here without a
        // scan: the next position follows from the open name's length, so a
        // long run does not wait on one search of the text after another.
        const char16_t* const text = cursor.text;
        int32_t pos = cursor.pos;
        while (text[pos] == u'<' && text[pos + 1] == u'/') {
          const int32_t closedLength = names.ClosesTop(text + pos + 2);
          if (closedLength == 0) break;
          closeTop(pos, closedLength + 3);
          pos += closedLength + 3;
        }
        cursor.pos = pos;
        break;
      }
      case SCAN_MALFORMED:
        settle(names.Top());
        at(0).flags |= DOC_MALFORMED;
        at(parent).flags |= ELEM_HAS_ERROR;
        // Every malformed node's diagnostics are appended whole and then
        // emptied, so each entry reaches the report once. Once the report is
        // full, what the rest of the text appends depends on the text alone:
        // it is composed when the report is first read (Report), from a scan
        // that resumes here, and the parse goes on without it. The diagnostics
        // are then kept, so they fill up and the scanner stops composing
        // entries for this parse.
        if (d.m_reportResume < 0) {
          const bool full = ReportIsFull(d.m_report);
          d.m_report.append(token.diagnostics);
          if (!full) {
            token.diagnostics.clear();
            break;
          }
          d.m_reportResume = cursor.pos;
        }
        if (ReportIsFull(token.diagnostics)) {
          // Nothing is recorded any more, and the flags just set are all that
          // the short bad tags that follow would set: floods of "<<" or "< "
          // pass in one tight loop.
          cursor.pos = SkipShortBadTags(cursor.text, cursor.pos);
        }
        break;
      case SCAN_END:
        if (names.Top() > 0) CloseImplicitly(names, pending, 0, static_cast<int32_t>(d.m_textView.size()), nameBuffer);
        // Records are numbered in the order of their start tags.
        return d.m_nextRecord > 1 ? 1 : 0;
      default:
        break;
    }
  }
}

// Closing the open elements E(top) .. E(entry + 1) one at a time, innermost
// first, would move each one's children up to its parent and link them after
// it, so a child of E(top) would be moved once per level. The result is the
// same as one splice: since an open element is always its parent's last child,
// the holder M = E(entry) ends up with the chain
//   E(entry + 1), children of E(entry + 1) (the last of them E(entry + 2)),
//   children of E(entry + 2), ..., children of E(top).
// One pass from E(entry + 1) upwards builds it: each element's children go
// right after it, and the last of them, the next open element, is where the
// following pass step continues. Each record is visited once, in the order in
// which the parse wrote them.
void CIndexBuilder::CloseImplicitly(CNameStack& names, PendingRecords pending, int32_t entry, int32_t closingOffset,
                                   std::u16string& nameBuffer) {
  CXmlDocument& d = m_document;
  // Nothing below allocates records, so the pages stay where they are.
  ElementRecord* const* const pages = d.m_index->pages;
  auto at = [pages](ElementId id) -> ElementRecord& {
    return pages[id >> INDEX_PAGE_SHIFT][id & (INDEX_PAGE_RECORDS - 1)];
  };
  at(0).flags |= DOC_MALFORMED;
  const ElementId holder = names.Element(entry);
  const char16_t* const text = d.m_textView.data();
  // The holder stays open and is read below: its record is written first.
  if (pending.Holds(entry)) WritePending(at(holder), names, text, pending.runTop, entry);
  const int32_t openTop = names.Top();
  uint32_t errors = 0;     // ELEM_HAS_ERROR of any closed element
  ElementId chainLast = 0; // the last element of the holder's chain so far

  // The elements come from the name stack, not from the last child of the
  // one before: the records lie far beyond the cache for a text of many
  // unclosed elements, and addresses that need no record read let the reads
  // of successive elements overlap instead of waiting for each other. For the
  // same reason each element's record is written whole, once, in its own
  // step: the step before leaves it alone and passes on what changes in it
  // (its parent, and its links as a first child).
  bool wasOnlyChild = false; // E(open) was the only child of E(open - 1)
  for (int32_t open = entry + 1;; ++open) {
    if (wasOnlyChild && pending.Holds(open)) {
      // The step below, for pending elements that have their child open
      // above them, in a loop of its own.
      const int32_t last = pending.last < openTop ? pending.last : openTop - 1;
      ClosePendingChain(pages, names, holder, open, last);
      if (open <= last) open = last + 1;
    }
    const ElementId element = names.Element(open);
    ElementRecord& record = at(element);
    // A pending element's fields come from the stack, and its record is not
    // read: it is written here for the first time.
    int32_t start;
    uint32_t startTagLength;
    ElementId firstChild;
    uint32_t flags;
    ElementId prevId;
    ElementId nextSibling;
    if (pending.Holds(open)) {
      const OpenRecord opened = PendingOpenRecord(names, text, pending.runTop, open);
      start = opened.start;
      startTagLength = opened.tagLength;
      firstChild = opened.firstChildId;
      flags = opened.flags;
      prevId = opened.prevId;
      nextSibling = 0;
    } else {
      start = record.start;
      startTagLength = record.startTagLength;
      firstChild = record.firstChildId;
      flags = record.flags;
      prevId = record.prevId;
      nextSibling = record.nextId;
    }
    // An error in the content goes with the content to the element that
    // finally holds it.
    errors |= flags;
    flags = (flags & ~ELEM_HAS_ERROR) | ELEM_UNENDED;
    if (wasOnlyChild) {
      flags &= ~ELEM_FIRST_CHILD;
      prevId = names.Element(open - 1);
    }
    const ElementId nextId = firstChild != 0 ? firstChild : nextSibling;
    WriteRecord(record, start, static_cast<int32_t>(startTagLength), startTagLength, flags, holder, 0, nextId, prevId);
    if (firstChild == 0) { // only E(top) can be childless
      chainLast = element;
      break;
    }

    // The children follow the element. The last of them is E(open + 1) below
    // the top, whose own step moves it.
    const bool atTop = open == openTop;
    const ElementId next = atTop ? 0 : names.Element(open + 1);
    wasOnlyChild = firstChild == next;
    if (wasOnlyChild) continue;
    ElementRecord* child = &at(firstChild);
    const ElementId lastChild = child->prevId;
    child->flags &= ~ELEM_FIRST_CHILD;
    child->prevId = element;
    child->parentId = holder;
    for (ElementId id = child->nextId; id != next && id != 0; id = child->nextId) {
      child = &at(id);
      child->parentId = holder;
    }
    if (atTop) {
      chainLast = lastChild;
      break;
    }
  }

  ElementRecord& holderRecord = at(holder);
  holderRecord.flags |= errors & ELEM_HAS_ERROR;
  at(holderRecord.firstChildId).prevId = chainLast;

  // The entries, innermost first, for as long as the report takes them.
  for (int32_t top = openTop; top > entry && !ReportIsFull(d.m_report); --top) {
    AddReportEntry(d.m_report, u"unended_start_tag",
                   NameText(nameBuffer, d.m_textView, names.NameStart(top), names.NameLength(top)),
                   ReportTextAttribute::TagName, d.RecordAt(names.Element(top)).start, closingOffset);
  }
  names.PopTo(entry);
}
