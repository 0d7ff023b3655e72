// Attribute reading: the current element's start tag is re-read on every call.
#include <string>

#include "xml/AttributeLocator.h"
#include "xml/TextUnescaping.h"
#include "xml/XmlDocument.h"

std::u16string CXmlDocument::ReadAttribute(const char16_t* name) const {
  if (m_currentId == 0 || m_nodeKind != START_TAG || name == nullptr) return std::u16string();
  ScanCursor cursor;
  cursor.text = m_textView.data();
  cursor.pos = RecordAt(m_currentId).start + 1;
  cursor.tokenStart = cursor.pos;
  cursor.tokenEnd = cursor.pos - 1;
  if (!LocateAttribute(cursor, name)) return std::u16string();
  const char16_t* value = m_textView.data() + cursor.tokenStart;
  const int32_t length = cursor.tokenEnd - cursor.tokenStart + 1;
  // The span lies before the text's NUL; without an '&' it holds no reference
  // and is its own decoding.
  if (std::char_traits<char16_t>::find(value, static_cast<size_t>(length), u'&') == nullptr) {
    return std::u16string(value, static_cast<size_t>(length));
  }
  return DecodeMarkupText(value, length);
}
