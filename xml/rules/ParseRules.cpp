// The steps of the parse as they are stated: start tag, end tag, malformed
// node and end of text, and the implicit close of open elements.
#include "xml/rules/ParseRules.h"

#include <string>
#include <vector>

#include "xml/ParseReport.h"
#include "xml/rules/ScanRules.h"

namespace {

// Run scans node by node and passes tags to StartTag and EndTag, which share m_open. Entry 0, the
// document, is never popped, so Parent() always finds an element.
class CRuleParse {
 public:
  explicit CRuleParse(CIndexBuilder& builder) : m_builder(builder) { m_cursor.text = builder.Text().data(); }

  ElementId Run() {
    for (;;) {
      switch (ScanNodeByRules(m_cursor, m_token)) {
        case NodeKind::START_TAG: StartTag(); break;
        case NodeKind::END_TAG: EndTag(); break;
        case SCAN_MALFORMED:
          MarkError();
          m_builder.Report().append(m_token.diagnostics);
          m_token.diagnostics.clear(); // so each entry reaches the report once
          break;
        case SCAN_END:
          // More than entry 0 left means the text ended inside open elements; its size serves as
          // their closing offset.
          if (m_open.size() > 1) CloseImplicitly(0, static_cast<int32_t>(m_builder.Text().size()));
          return m_first;
        default: break; // text, white space, comments, CDATA, instructions, document types
      }
    }
  }

 private:
  struct OpenElement {
    ElementId element;
    std::u16string name;
  };

  ElementRecord& At(ElementId id) { return m_builder.Record(id); }
  ElementId Parent() const { return m_open.back().element; }
  std::u16string TokenName() const {
    return std::u16string(m_builder.Text().substr(static_cast<size_t>(m_cursor.tokenStart),
                                                   static_cast<size_t>(m_cursor.tokenEnd - m_cursor.tokenStart + 1)));
  }
  // Flags the document and the innermost open element; with no element open, both flags land on
  // record 0.
  void MarkError() {
    At(0).flags |= DOC_MALFORMED;
    At(Parent()).flags |= ELEM_HAS_ERROR;
  }

  void StartTag() {
    const ElementId e = m_builder.NewRecord();
    if (m_first == 0) m_first = e;
    ElementRecord& record = At(e);
    ElementRecord& parent = At(Parent());
    record = ElementRecord{};
    record.parentId = Parent();
    // A first child's prevId names the last child, so appending needs no walk; an only child names
    // itself.
    if (parent.firstChildId != 0) { // linked as the last child
      ElementRecord& firstChild = At(parent.firstChildId);
      At(firstChild.prevId).nextId = e;
      record.prevId = firstChild.prevId;
      firstChild.prevId = e;
    } else {
      parent.firstChildId = e;
      record.prevId = e;
      record.flags = ELEM_FIRST_CHILD;
    }
    // The level leaves the document out: with one element open m_open.size() is 2, so its child
    // gets level 1.
    record.flags |= static_cast<uint32_t>(m_open.size() - 1) & ELEM_LEVEL_MASK;
    record.start = m_token.start;
    record.SetTagLengths(static_cast<uint32_t>(m_token.length), 0);
    // An empty element ends with its own tag, so it gets its length now and no stack entry.
    if ((m_token.tokenFlags & TOKEN_EMPTY_ELEMENT) != 0) {
      record.length = m_token.length;
    } else {
      m_open.push_back(OpenElement{e, TokenName()});
    }
  }

  void EndTag() {
    const std::u16string name = TokenName();
    const int32_t n = static_cast<int32_t>(name.size());
    size_t entry = m_open.size() - 1;
    for (; entry >= 1; --entry) { // innermost first; an exact, case-sensitive name test
      const std::u16string& open = m_open[entry].name;
      // The size test keeps the read at n inside the open name or on its NUL. For the tag name ab,
      // an open abc fails because c goes on the name.
      if (open.size() >= name.size() && CompareNames(open.c_str(), name.c_str(), n) == 0 &&
          IsNameEnd(open.c_str()[n]))
        break;
    }
    // No open element matched: the stack stays as it is.
    if (entry == 0) {
      MarkError();
      AddReportEntry(m_builder.Report(), u"lone_end_tag", name.c_str(), ReportTextAttribute::TagName, m_token.start,
                     -1);
      return;
    }
    ElementRecord& closed = At(m_open[entry].element);
    // A start tag at 0 and an end tag of 4 units at 4 give a length of 8.
    closed.length = m_token.start + m_token.length - closed.start;
    closed.SetTagLengths(closed.startTagLength, static_cast<uint32_t>(m_token.length));
    // The elements above go first, so that pop_back then removes the matched entry. The offset
    // passed is that of the '/' before the name.
    if (entry < m_open.size() - 1) CloseImplicitly(entry, m_cursor.tokenStart - 1);
    m_open.pop_back();
  }

  // Closes the open elements above `entry`, innermost first: each becomes a
  // leaf of its start tag, and its children follow it as its siblings.
  void CloseImplicitly(size_t entry, int32_t closingOffset) {
    At(0).flags |= DOC_MALFORMED;
    while (m_open.size() - 1 > entry) {
      const ElementId e = Parent();
      ElementRecord& record = At(e);
      const ElementId g = record.parentId;
      record.length = static_cast<int32_t>(record.startTagLength);
      record.SetTagLengths(record.startTagLength, 0);
      record.flags |= ELEM_UNENDED;
      // The error moves to the parent, and so travels outwards until the element at `entry` holds
      // it.
      if ((record.flags & ELEM_HAS_ERROR) != 0) {
        record.flags &= ~ELEM_HAS_ERROR;
        At(g).flags |= ELEM_HAS_ERROR;
      }
      ElementId after = e;
      // The closed element is its parent's last child, so its children are appended straight after
      // it. Their level bits stay as set at opening.
      for (ElementId c = record.firstChildId; c != 0;) {
        const ElementId next = At(c).nextId;
        At(c).parentId = g;
        At(after).nextId = c;
        At(c).prevId = after;
        after = c;
        c = next;
      }
      // The first moved child is no longer a first child, and the parent's first child must name
      // the new last one: if a, an only child, held b and c, the parent now has a, b, c and a's
      // prevId is c.
      if (record.firstChildId != 0) {
        At(record.firstChildId).flags &= ~ELEM_FIRST_CHILD;
        At(At(g).firstChildId).prevId = after;
      }
      record.firstChildId = 0;
      AddReportEntry(m_builder.Report(), u"unended_start_tag", m_open.back().name.c_str(),
                     ReportTextAttribute::TagName, record.start, closingOffset);
      m_open.pop_back();
    }
  }

  CIndexBuilder& m_builder;
  ScanCursor m_cursor;
  ScanToken m_token;
  std::vector<OpenElement> m_open{OpenElement{0, u""}}; // entry 0: the document, no name
  ElementId m_first = 0;
};

} // namespace

ElementId ParseElementsByRules(CIndexBuilder& builder) { return CRuleParse(builder).Run(); }
