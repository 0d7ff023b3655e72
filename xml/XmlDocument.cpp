#include "xml/XmlDocument.h"

#include "xml/UnitSearch.h"

CXmlDocument::CXmlDocument() : m_index(&m_inlineIndex) { SetText(nullptr); }

CXmlDocument::CXmlDocument(const char16_t* text) : CXmlDocument() { SetText(text); }

bool CXmlDocument::SetText(const char16_t* text) {
  if (text != nullptr) {
    // Room after the NUL for the unit search's aligned loads (UnitSearch.h).
    const size_t length = TextLength(text);
    m_text.reserve(length + kUnitSearchSlack);
    m_text.assign(text, length);
  } else {
    std::u16string().swap(m_text);
    ReleaseIndex();
  }
  m_report.clear();
  return ParseDocument();
}

CXmlDocument::~CXmlDocument() {
  ReleaseIndex(); // the index object itself is a member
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
