// Attribute reading: the current element's start tag is re-read on every call.
#include <string>

#include "platform/Compiler.h"
#include "platform/WideConvert.h"
#include "xml/AttributeLocator.h"
#include "xml/TextUnescaping.h"
#include "xml/XmlDocument.h"

namespace {

// The decoded value of a span before the text's NUL into `decoded`. Without an
// '&' it holds no reference and is its own decoding.
void Decode(const char16_t* value, int32_t length, std::u16string& decoded) {
  if (std::char_traits<char16_t>::find(value, static_cast<size_t>(length), u'&') == nullptr) {
    decoded.assign(value, static_cast<size_t>(length));
  } else {
    decoded = DecodeMarkupText(value, length);
  }
}

// _wtoi of the decoded value of a span before the text's NUL. The units
// before a value's first '&' decode to themselves, so unless the reading of
// the number stops at an '&', the value is read where it lies.
QV_ALWAYS_INLINE int32_t DecodedInt(const char16_t* value, int32_t length) {
  // Up to nine digits and nothing else, the usual value, cannot saturate.
  if (length > 0 && length <= 9) {
    uint32_t number = 0;
    int32_t i = 0;
    for (uint32_t digit; i < length && (digit = static_cast<uint32_t>(value[i]) - u'0') <= 9; ++i) {
      number = number * 10 + digit;
    }
    if (i == length) return static_cast<int32_t>(number);
  }
  const char16_t* stop;
  const int32_t number = platform::SpanToInt(value, static_cast<size_t>(length), &stop);
  if (stop == value + length || *stop != u'&') return number;
  return platform::_wtoi(DecodeMarkupText(value, length).c_str());
}

} // namespace

std::u16string CXmlDocument::ReadAttribute(const char16_t* name) const {
  if (m_currentId == 0 || m_nodeKind != NodeKind::START_TAG || name == nullptr) return std::u16string();
  ScanCursor cursor;
  cursor.text = m_textView.data();
  cursor.pos = RecordAt(m_currentId).start + 1;
  cursor.tokenStart = cursor.pos;
  cursor.tokenEnd = cursor.pos - 1;
  std::u16string value;
  if (LocateAttribute(cursor, name)) Decode(cursor.text + cursor.tokenStart, cursor.tokenEnd - cursor.tokenStart + 1, value);
  return value;
}

void CXmlDocument::ReadAttributes(const char16_t* first, const char16_t* second, std::u16string& firstValue,
                                  std::u16string& secondValue) const {
  firstValue.clear();
  secondValue.clear();
  if (m_currentId == 0 || m_nodeKind != NodeKind::START_TAG) return;
  AttributeSpan firstSpan;
  AttributeSpan secondSpan;
  LocateAttributes(m_textView.data(), RecordAt(m_currentId).start + 1, first, second, firstSpan, secondSpan);
  if (firstSpan.found) Decode(m_textView.data() + firstSpan.start, firstSpan.length, firstValue);
  if (secondSpan.found) Decode(m_textView.data() + secondSpan.start, secondSpan.length, secondValue);
}

void CXmlDocument::ReadIntAttributes(const CPreparedName& first, const CPreparedName& second, int32_t& firstValue,
                                     int32_t& secondValue) const {
  firstValue = 0;
  secondValue = 0;
  if (m_currentId == 0 || m_nodeKind != NodeKind::START_TAG) return;
  AttributeSpan firstSpan;
  AttributeSpan secondSpan;
  LocateAttributes(m_textView.data(), RecordAt(m_currentId).start + 1, first, second, firstSpan, secondSpan);
  if (firstSpan.found) firstValue = DecodedInt(m_textView.data() + firstSpan.start, firstSpan.length);
  if (secondSpan.found) secondValue = DecodedInt(m_textView.data() + secondSpan.start, secondSpan.length);
}
