// Attribute reading: the current element's start tag is re-read on every call.
#include "xml/AttributeLocator.h"
#include "xml/TextUnescaping.h"
#include "xml/XmlDocument.h"

std::u16string CXmlDocument::ReadAttribute(const char16_t* name) const {
  if (m_currentId == 0 || m_nodeKind != START_TAG || name == nullptr) return std::u16string();
  ScanCursor cursor;
  cursor.text = m_text.c_str();
  cursor.pos = RecordAt(m_currentId).start + 1;
  cursor.tokenStart = cursor.pos;
  cursor.tokenEnd = cursor.pos - 1;
  if (!LocateAttribute(cursor, name)) return std::u16string();
  return DecodeMarkupText(m_text.c_str() + cursor.tokenStart, cursor.tokenEnd - cursor.tokenStart + 1);
}
