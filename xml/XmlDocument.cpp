#include "xml/XmlDocument.h"

#include <cstdint>

#include "platform/Compiler.h"
#include "xml/IndexBuilder.h"
#include "xml/TextStorage.h"
#include "xml/UnitSearch.h"

namespace {

// Whether a caller's text may be read where it lies (TextStorage.h). The
// sanitizers would report the units read outside the text, so their builds
// always copy.
bool ReadableInPlace(const char16_t* text, size_t length) {
#if defined(QV_ADDRESS_SANITIZER) || defined(QV_THREAD_SANITIZER)
  (void)text;
  (void)length;
  return false;
#else
  return ReachEndsInNulPage(text, length);
#endif
}

} // namespace

// The state SetText(nullptr) leaves, set up directly: a fresh document is made
// for every message, and a parse of no text would cost it more than the rest
// of its set-up.
CXmlDocument::CXmlDocument() : m_textView(m_text), m_index(&m_inlineIndex) {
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
  BlockString().swap(m_text);
  ViewOwnText();
  ReleaseIndex();
  ClearReport();
  return CIndexBuilder(*this).Build(DOCUMENT_PARSE_LAYER);
}

bool CXmlDocument::SetText(std::u16string_view text) {
  // Room after the NUL for the readers' loads (TextStorage.h).
  m_text.reserve(text.size() + UNIT_SEARCH_SLACK);
  m_text.assign(text);
  ViewOwnText();
  ClearReport();
  return CIndexBuilder(*this).Build(DOCUMENT_PARSE_LAYER);
}

bool CXmlDocument::SetTextInPlace(const char16_t* text) {
  if (text == nullptr) return SetText(text);
  const size_t length = TextLength(text);
  if (!ReadableInPlace(text, length)) return SetText(std::u16string_view(text, length));
  m_text.clear(); // its storage kept for a later copy
  m_textView = std::u16string_view(text, length);
  ClearReport();
  return CIndexBuilder(*this).Build(DOCUMENT_PARSE_LAYER);
}

void CXmlDocument::OwnText() {
  if (m_reportResume >= 0) ComposeReportTail();
  if (m_textView.data() == m_text.data()) return;
  m_text.reserve(m_textView.size() + UNIT_SEARCH_SLACK);
  m_text.assign(m_textView);
  ViewOwnText();
}

void CXmlDocument::ComposeReportTail() const {
  ScanCursor cursor;
  cursor.text = m_textView.data();
  cursor.pos = m_reportResume;
  ScanToken token;
  for (int32_t kind = ScanNode(cursor, token); kind != SCAN_END; kind = ScanNode(cursor, token)) {
    if (kind != SCAN_MALFORMED) continue;
    m_report.append(token.diagnostics);
    token.diagnostics.clear();
  }
  m_reportResume = -1;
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
