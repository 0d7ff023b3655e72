// CXmlDocument: one XML text and a flat, paged index of the elements in it.
//
// Parsing builds no tree of node objects and copies no names. Every element
// gets one ElementRecord saying where it lies in the text and which elements
// are its parent, first child and neighbours; names and attribute values are
// always read back from the text at the record's offsets. Every offset and
// length counts UTF-16 code units from the start of the text, and a unit of
// value 0 ends any text the engine is given.
//
// The parse never gives up on malformed markup: it recovers in a fixed way
// (see SetText) and describes what it met in the document's parse report, so
// callers may use the index of a document that is not well formed.
//
// A document is used by one thread at a time. It is not copyable: the index
// pages are owned through raw pointers.
//
// Memory: a document holds its text (with a few units of slack after it), or
// reads the caller's (SetTextInPlace), its parse report, and an index of
// exactly the records that sizing and growth have asked for since it was made
// or given no text (a shorter text keeps a larger index): up to
// INLINE_PAGE_RECORDS records inside the object itself, beyond that a first
// heap page of exactly the records it holds and whole pages after it. A parse
// also takes the room of a name stack deeper than a few names, freed when the
// parse returns.
//
// Between messages the engine keeps, per thread, nothing, and per process only
// a hash seed and the count of its heap blocks in use (CHeapBlocks): no cache
// of any kind. Once a document is destroyed, or given SetText(nullptr), every
// block it took is back with the C heap; what the heap then does with it is
// the heap's affair. docs/memory.md says the same for the whole module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "xml/ElementId.h"
#include "xml/ParseReport.h"
#include "xml/Scanner.h"

// ElementRecord::flags: nesting depth in bits 0-15, then the flag bits.
inline constexpr uint32_t ELEM_LEVEL_MASK = 0xFFFF;
// The element is its parent's first child, so its prevId names the last child.
inline constexpr uint32_t ELEM_FIRST_CHILD = 0x80000;
// The element had no end tag and was closed implicitly by the parse.
inline constexpr uint32_t ELEM_UNENDED = 0x100000;
// A markup error was met directly in this element's content (record 0: at top
// level, outside every element).
inline constexpr uint32_t ELEM_HAS_ERROR = 0x200000;
// Record 0 only: the last parse met a markup error.
inline constexpr uint32_t DOC_MALFORMED = 0x800000;

// Records per index page. Pages keep ElementIds stable while the index grows.
inline constexpr int32_t INDEX_PAGE_RECORDS = 65536;
inline constexpr int32_t INDEX_PAGE_SHIFT = 16;

// One element of the index: eight 32-bit words. Record 0 stands for the
// document (start 0, length of the whole text, both tag lengths 0).
struct ElementRecord {
  int32_t start;                // offset of the '<' of the start tag
  int32_t length;               // markup length, '<' through the end tag's '>';
                                // the start tag's length when there is no end tag
  uint32_t startTagLength : 22; // tagLengths bits 0-21: '<' through '>' of the start tag
  uint32_t endTagLength : 10;   // tagLengths bits 22-31: the end tag's length; 0 when none
  uint32_t flags;               // level (ELEM_LEVEL_MASK) and the ELEM_/DOC_ bits; others 0
  ElementId parentId;           // the parent; 0 for a top-level element
  ElementId firstChildId;       // the first child; 0 when none
  ElementId nextId;             // the next sibling in document order; 0 for the last child
  ElementId prevId;             // the previous sibling; in the first child, the last
                                // child instead (an only child names itself)

  // Nesting depth when the record was filled: 0 for a top-level element. An
  // element that the recovery moves up keeps its old level.
  uint32_t Level() const { return flags & ELEM_LEVEL_MASK; }

  // Both tag lengths (their low bits) in one store of the tagLengths word.
  // Set field by field, the word is written in two parts, and a read of the
  // whole word soon after (the end tag of a short element) waits until both
  // have reached the cache.
  void SetTagLengths(uint32_t startTag, uint32_t endTag) {
    const uint32_t word = (startTag & 0x3FFFFF) | (endTag << 22);
    std::memcpy(reinterpret_cast<unsigned char*>(this) + 2 * sizeof(int32_t), &word, sizeof word);
  }
};
static_assert(sizeof(ElementRecord) == 32, "an element record is eight 32-bit words");
static_assert(offsetof(ElementRecord, flags) == 3 * sizeof(int32_t), "the tag lengths are the third word");

// The paged array of records. Page 0 holds up to INDEX_PAGE_RECORDS records,
// so a small document costs only the records it may need; every later page
// holds INDEX_PAGE_RECORDS. Entries of `pages` after the last page hold null.
struct ElementIndex {
  ElementRecord** pages = nullptr; // page table, pageSlots entries, owned with its pages
  int32_t capacity = 0;            // records allocated over all pages; 0 before the first parse
  int32_t pageSlots = 0;           // entries in `pages`
};

class CPreparedName;
class CIndexBuilder;

class CXmlDocument {
 public:
  // The empty document: empty text and report, an index of 8 records in one
  // page (a page table of 4 entries), record 0 all zero.
  CXmlDocument();
  // The same, then SetText(text).
  explicit CXmlDocument(const char16_t* text);
  ~CXmlDocument();

  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // Replaces the text with a copy of the NUL-terminated `text` and rebuilds the
  // index in one pass; null empties the text, giving up its storage, and drops
  // the index back to 8 records. Every call starts from scratch: earlier
  // records, position and report entries are gone. The position is clear
  // afterwards. Returns true when the document is well formed: no markup error,
  // exactly one top-level element.
  //
  // Recovery, which shapes the index of a malformed text:
  //  - an end tag names the innermost open element whose name equals it, or
  //    continues it with '=', '[' or ']' (the name test of TokenMatches);
  //  - an end tag naming no open element is reported and ignored;
  //  - open elements above the one an end tag closes, and all open elements at
  //    the end of the text, are closed implicitly: each becomes a leaf whose
  //    length is its start tag's (ELEM_UNENDED), and its content follows it as
  //    its siblings, keeping their levels;
  //  - malformed markup is reported and skipped; the open element (record 0 at
  //    top level) gets ELEM_HAS_ERROR, passed up to the element that finally
  //    holds the content when that one is closed implicitly.
  // Costs time linear in the text length on every input.
  // REQUIRES: the text is shorter than 2^31 units (offsets are 32-bit).
  bool SetText(const char16_t* text);
  // The same for a text whose length the caller knows already, so that it is
  // not measured again. REQUIRES: `text` holds no NUL.
  bool SetText(std::u16string_view text);
  // SetText(text) without the copy where the text's storage allows: the
  // document then reads `text` where it lies until the next SetText or
  // SetTextInPlace, an edit or its own end, and the caller keeps `text` there
  // and unchanged till then. Index, report, result and Text() are those of
  // SetText(text); the index and the report hold offsets and copies, never a
  // pointer into `text`. An edit (AddElement, SetAttribute) first takes a copy,
  // so the caller's text is never written.
  bool SetTextInPlace(const char16_t* text);

  // Navigation (among the siblings of the current level): makes the next
  // element whose tag name matches the first step of `path` current. False,
  // changing nothing, when none does.
  bool FindElement(const char16_t* path);
  // FindElement(name.Text()), quicker for a plain name.
  bool FindElement(const CPreparedName& name);

  // The decoded value of the named attribute of the current element; the empty
  // string when there is no current element or no such attribute.
  std::u16string ReadAttribute(const char16_t* name) const;
  // ReadAttribute(first) and ReadAttribute(second), in one walk of the tag.
  void ReadAttributes(const char16_t* first, const char16_t* second, std::u16string& firstValue,
                      std::u16string& secondValue) const;
  // platform::_wtoi of the two values ReadAttributes(first.Text(),
  // second.Text(), ...) gives (0 for a missing one), without building them
  // where a value holds no reference.
  void ReadIntAttributes(const CPreparedName& first, const CPreparedName& second, int32_t& firstValue,
                         int32_t& secondValue) const;

  // Appends <name/> as the last top-level element and makes it current. The
  // name is written as it is given, unchecked.
  // REQUIRES: the position is at document level with no current element;
  // `name` does not point into this document's text.
  bool AddElement(const char16_t* name);

  // Gives `element` the attribute name="value" (value escaped, name written as
  // it is given), replacing the value of the first attribute of that name, or
  // inserting it after the tag's last attribute, in front of any white space
  // before its closing '/>', '>' or '?'. An attribute written without a value
  // gets one, and so does one whose value would be the tag's '>' (<a k=>).
  // Where the markup scan reads the tag otherwise than the attribute reader (a
  // quote outside a value: <a "x>y" k=1>; '=' or '?' in the tag name; a '/'
  // after "= ": <a k= />) and that edit would change the tag the index holds,
  // the attribute goes in as a new one straight after the tag name instead.
  // So with a name of name characters the edited text parses to the index the
  // edit leaves. Later elements move, enclosing ones grow. False, changing
  // nothing, when `element` is 0 or names no element of the index, or when the
  // current node is not an element.
  // REQUIRES: `name` does not point into this document's text.
  bool SetAttribute(ElementId element, const char16_t* name, const char16_t* value);

  // SetAttribute on the current element.
  bool SetAttribute(const char16_t* name, const char16_t* value) { return SetAttribute(m_currentId, name, value); }
  // SetAttribute on the current element with `value` in decimal.
  bool SetIntAttribute(const char16_t* name, int32_t value);

  // The document text and the parse report of the last parse. The text is
  // NUL-terminated (text.data()[text.size()] == 0) and stays valid up to the
  // next change of the document.
  std::u16string_view Text() const { return m_textView; }
  // The report holds every entry of every malformed node: on a text of many
  // of them it is many times the text's length (about 17 units per unit of
  // "<<"). The part of it past REPORT_SIZE_LIMIT units is composed on the
  // first call, so a caller that never reads the report never pays for it.
  const BlockString& Report() const {
    if (m_reportResume >= 0) ComposeReportTail();
    return m_report;
  }

 private:
  friend struct CXmlDocumentTestAccess;
  // The parse, which builds the index and the report: the one part of the
  // engine that writes a document's internals from outside its own members.
  friend class CIndexBuilder;

  // REQUIRES: id < m_nextRecord. No check.
  ElementRecord& RecordAt(ElementId id) {
    return m_index->pages[id >> INDEX_PAGE_SHIFT][id & (INDEX_PAGE_RECORDS - 1)];
  }
  const ElementRecord& RecordAt(ElementId id) const {
    return m_index->pages[id >> INDEX_PAGE_SHIFT][id & (INDEX_PAGE_RECORDS - 1)];
  }

  // Hands out record m_nextRecord (its fields are left for the caller to fill),
  // growing the index by half of m_nextRecord first when it is full.
  ElementId NewRecord() {
    if (m_nextRecord == m_index->capacity) GrowIndex(m_nextRecord + m_nextRecord / 2);
    return m_nextRecord++;
  }
  // Hands out records m_nextRecord .. end - 1 at once, growing the index in
  // the steps NewRecord would have taken, so that the index ends as large as
  // it would by one NewRecord per record. REQUIRES: end >= m_nextRecord.
  void TakeRecordsUpTo(ElementId end) {
    while (m_index->capacity < end) GrowIndex(m_index->capacity + m_index->capacity / 2);
    m_nextRecord = end;
  }
  // The capacity a parse of a text of `length` units makes sure of first: one
  // record per 64 units plus 8, so that a typical fragment parses without
  // growth.
  static constexpr int32_t SizedCapacity(int32_t length) { return length / 64 + 8; }
  // Enlarges the index to `records` records, adding at most one page after the
  // current last page per call. REQUIRES: records > capacity.
  void GrowIndex(int32_t records);
  // Frees every page and the page table; capacity and pageSlots become 0.
  void ReleaseIndex();
  // Storage for page `pageNumber` to hold exactly `newRecords` records,
  // keeping the first `records` records of `page` (null for a new page): the
  // inline page while page 0 fits there, else a heap block of that size (the
  // old heap block resized). Throws std::bad_alloc, leaving `page` as it was.
  ElementRecord* RoomForPage(int32_t pageNumber, ElementRecord* page, int32_t records, int32_t newRecords);
  // Parent, current element, current child and current node all become 0.
  void ClearPosition();
  // Makes `found` the current element, its parent the parent position; false,
  // changing nothing, when `found` is 0.
  bool MakeCurrent(ElementId found);

  // Makes the text the document's own copy, when it reads a caller's text in
  // place, so that it may be edited. Composes the report's tail first, which
  // reads the text as it was parsed.
  void OwnText();
  // Empties the report, its tail included.
  void ClearReport() {
    m_report.clear();
    m_reportResume = -1;
  }
  // Appends to m_report what the malformed nodes from m_reportResume on
  // append: the diagnostics of each malformed node of a scan from there, each
  // node's once. The parse leaves these out once the report is full, since
  // they depend on the text alone.
  void ComposeReportTail() const;
  // After every change of m_text: the document reads its own copy.
  void ViewOwnText() { m_textView = m_text; }

  // Insertion: moves the offsets of every element after an edit of `delta`
  // units at or in the start tag of `element`, and grows its ancestors.
  void ShiftPositions(ElementId element, int32_t delta);
  // Links `element` as the child of `parent` after `after` (0: none).
  void LinkElement(ElementId parent, ElementId after, ElementId element);

  BlockString m_text;   // the document's own copy of the text; unused while it reads one in place
  std::u16string_view m_textView; // the text the index describes: m_text or a caller's, NUL-terminated
  mutable BlockString m_report; // parse report of the last parse; emptied by SetText
  // Where the scan for the report's tail resumes, while it is not composed;
  // -1 when there is none.
  mutable int32_t m_reportResume = -1;
  ElementId m_parentId = 0;  // parent position; 0 is the document
  ElementId m_currentId = 0; // current element; 0 none
  ElementId m_childId = 0;   // current child; 0 none
  int32_t m_nextRecord = 1;  // records 1 .. m_nextRecord - 1 are in use
  int32_t m_nodeKind = 0;    // kind of the current node: 0 none, NodeKind::START_TAG an element
  int32_t m_nodeStart = 0;   // offset of a current node that is not an element; always 0
  int32_t m_nodeLength = 0;  // length of that node; always 0
  ElementIndex* m_index;     // owned; never null after construction: &m_inlineIndex

  // A small index lives inside the document: the index itself, a first page
  // table of 4 entries and a first page of up to INLINE_PAGE_RECORDS records,
  // so that a fresh document and a short text allocate nothing for their
  // index. A larger page 0, later pages and larger tables come from the heap.
  static constexpr int32_t INLINE_PAGE_RECORDS = 64;
  static constexpr int32_t INLINE_PAGE_SLOTS = 4;
  ElementIndex m_inlineIndex;
  ElementRecord* m_inlinePageTable[INLINE_PAGE_SLOTS];
  ElementRecord m_inlinePage[INLINE_PAGE_RECORDS];
};
