// The accelerated parse: the loop over the nodes, a step per kind of node,
// and the one-pass implicit close. Each shortcut is entered from a named step
// and lives in xml/accel/; the rules layer (xml/rules/) is the reference.
#include <string>

#include "platform/Compiler.h"
#include "xml/IndexBuilder.h"
#include "xml/NameStack.h"
#include "xml/ParseReport.h"
#include "xml/XmlDocument.h"
#include "xml/accel/EndTagFlood.h"
#include "xml/accel/EndTagRun.h"
#include "xml/accel/PendingRecords.h"
#include "xml/accel/RecordWrite.h"
#include "xml/accel/ShortStartTagRun.h"

namespace {

// A NUL-terminated copy of a name in the text, for a report entry. The buffer
// is reused, so reporting costs no allocation once it has grown.
const char16_t* NameText(std::u16string& buffer, std::u16string_view text, int32_t start, int32_t length) {
  buffer.assign(text, static_cast<size_t>(start), static_cast<size_t>(length));
  return buffer.c_str();
}

} // namespace

// The state of one accelerated parse, and its step for each kind of node.
// The steps are inlined into the loop, so that the state lives in registers
// as the locals of one function would.
struct CIndexBuilder::AcceleratedParse {
  AcceleratedParse(CIndexBuilder& builder, CXmlDocument& document)
      : m_builder(builder), m_document(document), m_names(document.m_textView.data()),
        m_pages(document.m_index->pages) {
    m_cursor.text = document.m_textView.data();
  }

  CIndexBuilder& m_builder;
  CXmlDocument& m_document;
  ScanCursor m_cursor;
  ScanToken m_token;
  CNameStack m_names;
  std::u16string m_nameBuffer;
  // The page table in a local: the loop's stores to records would otherwise
  // make every record lookup read it again through the document. It changes
  // only when the index grows.
  ElementRecord* const* m_pages;
  ElementId m_parent = 0;
  // The last child of `m_parent`, 0 when it has none, kept here rather than
  // read from the parent's first child: that record was often written just
  // before, and the read would wait for the write.
  ElementId m_lastChild = 0;
  // The records of open elements that a run of short start tags opened
  // (accel/PendingRecords.h) are written once: in their final form by an
  // implicit close, or as open elements by Settle(from), which writes those
  // of entries `from` and up, before any other step reads or links them. A
  // lone end tag or a malformed node settles only the top, which it marks. An
  // end tag settles every one left after its implicit close, in one forward
  // pass, before it closes the top: the end tags after it then meet records
  // already written, instead of lines never touched before, one after another
  // from the top down.
  PendingRecords m_pending;

  ElementRecord& At(ElementId id) { return m_pages[id >> INDEX_PAGE_SHIFT][id & (INDEX_PAGE_RECORDS - 1)]; }
  void Settle(int32_t from) {
    if (m_pending.last >= from) m_pending = SettlePending(m_pages, m_names, m_document.m_textView.data(), m_pending, from);
  }
  void MarkError() {
    At(0).flags |= DOC_MALFORMED;
    At(m_parent).flags |= ELEM_HAS_ERROR;
  }
  // Closes the element of the top entry with the end tag of `tagLength`
  // units that begins at `tagStart`.
  void CloseTop(int32_t tagStart, int32_t tagLength) {
    const ElementId closed = m_names.Element(m_names.Top());
    ElementRecord& record = At(closed);
    record.length = tagStart + tagLength - record.start;
    record.SetTagLengths(record.startTagLength, static_cast<uint32_t>(tagLength));
    m_parent = record.parentId;
    m_lastChild = closed;
    m_names.Pop();
  }

  QV_ALWAYS_INLINE void StartTag();
  QV_ALWAYS_INLINE void ShortStartTagRun(ElementRecord& record);
  QV_ALWAYS_INLINE void EndTag();
  QV_ALWAYS_INLINE void LoneEndTag(int32_t nameLength);
  QV_ALWAYS_INLINE void EndTagRun();
  QV_ALWAYS_INLINE void Malformed();
};

ElementId CIndexBuilder::ParseAccelerated() {
  AcceleratedParse parse(*this, m_document);
  for (;;) {
    switch (ScanMarkupNode(parse.m_cursor, parse.m_token)) {
      case NodeKind::START_TAG: parse.StartTag(); break;
      case NodeKind::END_TAG: parse.EndTag(); break;
      case SCAN_MALFORMED: parse.Malformed(); break;
      case SCAN_END:
        if (parse.m_names.Top() > 0) {
          CloseImplicitly(parse.m_names, parse.m_pending, 0, static_cast<int32_t>(m_document.m_textView.size()),
                          parse.m_nameBuffer);
        }
        // Records are numbered in the order of their start tags.
        return m_document.m_nextRecord > 1 ? 1 : 0;
      default: break; // ScanMarkupNode returns no other node
    }
  }
}

// Linked as the last child of the parent; opened unless it is an empty
// element.
void CIndexBuilder::AcceleratedParse::StartTag() {
  const ElementId element = m_document.NewRecord();
  m_pages = m_document.m_index->pages; // growth may have replaced the table or moved page 0
  ElementRecord& record = At(element);
  uint32_t flags = static_cast<uint32_t>(m_names.Top()) & ELEM_LEVEL_MASK;
  ElementId prevId;
  if (m_lastChild != 0) {
    At(m_lastChild).nextId = element;
    At(At(m_parent).firstChildId).prevId = element;
    prevId = m_lastChild;
  } else {
    // A pending element has no child: until an end tag settles them all, the
    // parent of a start tag after a run has no last child.
    Settle(1);
    At(m_parent).firstChildId = element;
    prevId = element;
    flags |= ELEM_FIRST_CHILD;
  }
  WriteRecord(record, m_token.start, m_token.length, static_cast<uint32_t>(m_token.length) & 0x3FFFFF, flags, m_parent, 0, 0,
              prevId);
  if ((m_token.tokenFlags & TOKEN_EMPTY_ELEMENT) != 0) {
    m_lastChild = element;
    return;
  }
  // Its length is set again when it is closed.
  m_names.Push(m_cursor.tokenStart, element);
  m_parent = element;
  m_lastChild = 0;
  // A text of longer tags pays this one test per tag.
  if (m_token.length <= 4) ShortStartTagRun(record);
}

// After a start tag of a name of one or two units and no attributes, the
// start tags of that form straight after it, each opening the first child of
// the one before, are taken without a scan (accel/ShortStartTagRun.h). Their
// records stay pending: only their name-stack entries are written here, and
// their numbers handed out after the run.
void CIndexBuilder::AcceleratedParse::ShortStartTagRun(ElementRecord& record) {
  const int32_t pushed = PushShortStartTags(m_names, m_cursor.text, m_cursor.pos, m_document.m_nextRecord);
  if (pushed == 0) return;
  const ElementId child = m_document.m_nextRecord + pushed;
  record.firstChildId = m_document.m_nextRecord;
  m_pending.first = m_names.Top() - pushed + 1;
  m_pending.last = m_names.Top();
  m_pending.runTop = m_names.Top();
  m_document.TakeRecordsUpTo(child);
  m_pages = m_document.m_index->pages;
  m_parent = child - 1;
}

// Closes the innermost open element of the end tag's name, and implicitly
// every element opened inside it; an end tag of no open name is lone.
void CIndexBuilder::AcceleratedParse::EndTag() {
  const int32_t nameLength = m_cursor.tokenEnd - m_cursor.tokenStart + 1;
  const int32_t entry = m_names.FindInnermost(m_cursor.tokenStart, nameLength);
  if (entry == 0) {
    LoneEndTag(nameLength);
    return;
  }
  // The '/' of this end tag closes the elements opened inside it. Their
  // content moves up into the closed one, which stays its parent's last child.
  if (entry < m_names.Top()) {
    m_builder.CloseImplicitly(m_names, m_pending, entry, m_cursor.tokenStart - 1, m_nameBuffer);
    m_pending.KeepBelow(entry);
  }
  Settle(1);
  CloseTop(m_token.start, m_token.length);
  EndTagRun();
}

void CIndexBuilder::AcceleratedParse::LoneEndTag(int32_t nameLength) {
  Settle(m_names.Top());
  MarkError();
  if (!ReportIsFull(m_document.m_report)) {
    AddReportEntry(m_document.m_report, u"lone_end_tag", NameText(m_nameBuffer, m_document.m_textView, m_cursor.tokenStart, nameLength),
                   ReportTextAttribute::TagName, m_token.start, -1);
  } else {
    // A flood of copies of this tag straight after it (accel/EndTagFlood.h).
    // The tag ends where the read position stands.
    m_cursor.pos = SkipCopies(m_cursor.text, m_cursor.pos, m_token.length);
  }
}

// The end tags of the top's name straight after this one (accel/EndTagRun.h).
void CIndexBuilder::AcceleratedParse::EndTagRun() {
  m_cursor.pos = PassEndTagRun(m_cursor.text, m_cursor.pos, m_names,
                               [this](int32_t tagStart, int32_t tagLength) { CloseTop(tagStart, tagLength); });
}

// Every malformed node's diagnostics are appended whole and then emptied, so
// each entry reaches the report once. Once the report is full, what the rest
// of the text appends depends on the text alone: it is composed when the
// report is first read (Report), from a scan that resumes here, and the parse
// goes on without it. The diagnostics are then kept, so they fill up and the
// scanner stops composing entries for this parse.
void CIndexBuilder::AcceleratedParse::Malformed() {
  Settle(m_names.Top());
  MarkError();
  if (m_document.m_reportResume < 0) {
    const bool full = ReportIsFull(m_document.m_report);
    m_document.m_report.append(m_token.diagnostics);
    if (!full) {
      m_token.diagnostics.clear();
      return;
    }
    m_document.m_reportResume = m_cursor.pos;
  }
  if (ReportIsFull(m_token.diagnostics)) {
    // Nothing is recorded any more, and the flags just set are all that the
    // short bad tags that follow would set: floods of "<<" or "< " pass in one
    // tight loop (SkipShortBadTags, Scanner.h).
    m_cursor.pos = SkipShortBadTags(m_cursor.text, m_cursor.pos);
  }
}

namespace {

ElementRecord& RecordIn(ElementRecord* const* pages, ElementId id) {
  return pages[id >> INDEX_PAGE_SHIFT][id & (INDEX_PAGE_RECORDS - 1)];
}

// Gives `holder` the children of `element` from `firstChild` up to, not
// including, `next` (0: all of them), and links the first after `element`.
// Returns the last child `element` had.
QV_ALWAYS_INLINE ElementId MoveChildrenUp(ElementRecord* const* pages, ElementId element, ElementId firstChild,
                                          ElementId next, ElementId holder) {
  ElementRecord* child = &RecordIn(pages, firstChild);
  const ElementId lastChild = child->prevId;
  child->flags &= ~ELEM_FIRST_CHILD;
  child->prevId = element;
  child->parentId = holder;
  for (ElementId id = child->nextId; id != next && id != 0; id = child->nextId) {
    child = &RecordIn(pages, id);
    child->parentId = holder;
  }
  return lastChild;
}

// What the splice leaves for the holder: the ELEM_HAS_ERROR of any closed
// element, and the last element of its chain.
struct Splice {
  uint32_t errors = 0;
  ElementId chainLast = 0;
};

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
//
// The elements come from the name stack, not from the last child of the one
// before: the records lie far beyond the cache for a text of many unclosed
// elements, and addresses that need no record read let the reads of
// successive elements overlap instead of waiting for each other. For the same
// reason each element's record is written whole, once, in its own step: the
// step before leaves it alone and passes on what changes in it (its parent,
// and its links as a first child).
Splice SpliceOpenElements(ElementRecord* const* pages, const CNameStack& names, const char16_t* text,
                          const PendingRecords& pending, int32_t entry) {
  const ElementId holder = names.Element(entry);
  const int32_t openTop = names.Top();
  Splice splice;
  bool wasOnlyChild = false; // E(open) was the only child of E(open - 1)
  for (int32_t open = entry + 1;; ++open) {
    // Hook: pending elements that have their child open above them, in a
    // loop of their own (accel/PendingRecords.h).
    if (wasOnlyChild) open = ClosePendingChainFrom(pages, names, holder, pending, open, openTop);
    const ElementId element = names.Element(open);
    ElementRecord& record = RecordIn(pages, element);
    OpenFields fields = FieldsOfOpen(record, names, text, pending, open); // hook: accel/PendingRecords.h
    // An error in the content goes with the content to the element that
    // finally holds it.
    splice.errors |= fields.flags;
    fields.flags = (fields.flags & ~ELEM_HAS_ERROR) | ELEM_UNENDED;
    if (wasOnlyChild) {
      fields.flags &= ~ELEM_FIRST_CHILD;
      fields.prevId = names.Element(open - 1);
    }
    const ElementId nextId = fields.firstChild != 0 ? fields.firstChild : fields.nextSibling;
    WriteRecord(record, fields.start, static_cast<int32_t>(fields.startTagLength), fields.startTagLength, fields.flags,
                holder, 0, nextId, fields.prevId);
    if (fields.firstChild == 0) { // only E(top) can be childless
      splice.chainLast = element;
      return splice;
    }
    // The children follow the element. The last of them is E(open + 1) below
    // the top, whose own step moves it.
    const bool atTop = open == openTop;
    const ElementId next = atTop ? 0 : names.Element(open + 1);
    wasOnlyChild = fields.firstChild == next;
    if (wasOnlyChild) continue;
    const ElementId lastChild = MoveChildrenUp(pages, element, fields.firstChild, next, holder);
    if (atTop) {
      splice.chainLast = lastChild;
      return splice;
    }
  }
}

} // namespace

void CIndexBuilder::CloseImplicitly(CNameStack& names, PendingRecords pending, int32_t entry, int32_t closingOffset,
                                   std::u16string& nameBuffer) {
  CXmlDocument& d = m_document;
  // Nothing below allocates records, so the pages stay where they are.
  ElementRecord* const* const pages = d.m_index->pages;
  RecordIn(pages, 0).flags |= DOC_MALFORMED;
  const ElementId holder = names.Element(entry);
  const char16_t* const text = d.m_textView.data();
  // The holder stays open and is read below: its record is written first.
  if (pending.Holds(entry)) WritePending(RecordIn(pages, holder), names, text, pending.runTop, entry);
  const Splice splice = SpliceOpenElements(pages, names, text, pending, entry);
  ElementRecord& holderRecord = RecordIn(pages, holder);
  holderRecord.flags |= splice.errors & ELEM_HAS_ERROR;
  RecordIn(pages, holderRecord.firstChildId).prevId = splice.chainLast;

  // The entries, innermost first, for as long as the report takes them.
  for (int32_t top = names.Top(); top > entry && !ReportIsFull(d.m_report); --top) {
    AddReportEntry(d.m_report, u"unended_start_tag",
                   NameText(nameBuffer, d.m_textView, names.NameStart(top), names.NameLength(top)),
                   ReportTextAttribute::TagName, d.RecordAt(names.Element(top)).start, closingOffset);
  }
  names.PopTo(entry);
}
