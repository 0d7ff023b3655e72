#include "xml/XmlDocument.h"

CXmlDocument::CXmlDocument() : m_index(&m_inlineIndex) { SetText(nullptr); }

CXmlDocument::CXmlDocument(const char16_t* text) : CXmlDocument() { SetText(text); }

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
