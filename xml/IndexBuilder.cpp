// The steps of a parse around its loop over the nodes, shared by both layers.
#include "xml/IndexBuilder.h"

#include "xml/ParseReport.h"
#include "xml/TextStorage.h"
#include "xml/rules/ParseRules.h"

bool CIndexBuilder::Build(ParseLayer layer) {
  CXmlDocument& d = m_document;
  const int32_t length = static_cast<int32_t>(d.m_textView.size());
  // Record 0 stands for the document itself, so elements are numbered from 1 and an id of 0 can
  // mean "none".
  d.m_nextRecord = 1;
  const int32_t estimate = CXmlDocument::SizedCapacity(length);
  if (d.m_index->capacity < estimate) d.GrowIndex(estimate);
  d.RecordAt(0) = ElementRecord{};

  // An empty text adds no report entry, yet the result is still false because record 0 keeps
  // firstChildId 0.
  if (length != 0) {
    const ElementId first = layer == ParseLayer::Rules ? ParseElementsByRules(*this) : ParseAccelerated();
    d.RecordAt(0).length = length;
    if (first == 0) {
      // One entry covers any number of extra top-level elements: <a/><b/><c/> reports only that
      // record 1 has a nextId.
      AddReportEntry(d.m_report, u"no_root_element", nullptr, ReportTextAttribute::TagName, -1, -1);
    } else if (d.RecordAt(first).nextId != 0) {
      AddReportEntry(d.m_report, u"root_has_sibling", nullptr, ReportTextAttribute::TagName, -1, -1);
    }
  }
  d.ClearPosition();
  return IsWellFormed();
}

bool CIndexBuilder::IsWellFormed() const {
  const ElementRecord& document = m_document.RecordAt(0);
  return (document.flags & DOC_MALFORMED) == 0 && document.firstChildId != 0 &&
         m_document.RecordAt(document.firstChildId).nextId == 0;
}

bool CIndexBuilder::SetText(CXmlDocument& document, std::u16string_view text, ParseLayer layer) {
  // Reserving first leaves the slack behind the copied text; the buffer may move here, so the view
  // is taken again afterwards.
  document.m_text.reserve(text.size() + UNIT_SEARCH_SLACK);
  document.m_text.assign(text);
  document.ViewOwnText();
  document.ClearReport();
  return CIndexBuilder(document).Build(layer);
}
