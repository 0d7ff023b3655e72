#include "xml/XmlDocument.h"

#include "xml/UnitSearch.h"

// The state SetText(nullptr) leaves, set up directly: a fresh document is made
// for every message, and a parse of no text would cost it more than the rest
// of its set-up.
CXmlDocument::CXmlDocument() : m_index(&m_inlineIndex) {
  static_assert(SizedCapacity(0) <= INLINE_PAGE_RECORDS, "the empty index fits in the document");
  for (ElementRecord*& page : m_inlinePageTable) page = nullptr;
  m_inlinePageTable[0] = m_inlinePage;
  m_inlineIndex.pages = m_inlinePageTable;
  m_inlineIndex.capacity = SizedCapacity(0);
  m_inlineIndex.pageSlots = INLINE_PAGE_SLOTS;
  m_inlinePage[0] = ElementRecord{};
}

CXmlDocument::CXmlDocument(const char16_t* text) : CXmlDocument() { SetText(text); }

bool CXmlDocument::SetText(const char16_t* text) {
  if (text != nullptr) return SetText(std::u16string_view(text, TextLength(text)));
  std::u16string().swap(m_text);
  ReleaseIndex();
  m_report.clear();
  return ParseDocument();
}

bool CXmlDocument::SetText(std::u16string_view text) {
  // Room after the NUL for the unit search's aligned loads (UnitSearch.h).
  m_text.reserve(text.size() + kUnitSearchSlack);
  m_text.assign(text);
  m_report.clear();
  return ParseDocument();
}

CXmlDocument::~CXmlDocument() {
  // The index object itself is a member; an index that never left the
  // document has nothing to free.
  if (m_index->pages != m_inlinePageTable || m_index->capacity > INLINE_PAGE_RECORDS) ReleaseIndex();
  // m_report, then m_text, go with the members, in reverse order of declaration.
}

void CXmlDocument::ClearPosition() {
  m_parentId = 0;
  m_currentId = 0;
  m_childId = 0;
  m_nodeKind = 0;
  m_nodeStart = 0;
  m_nodeLength = 0;
}
