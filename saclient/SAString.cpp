/*
 * Supplies the null handling, joining and UTF-8 conversion behind the text class. Construction and
 * assignment from a pointer both go through TextOf, so null gives the same empty text in either.
 * The mixed operator+ forms wrap their pointer and end in the one that joins.
 */
#include "saclient/SAString.h"

#include <utility>

#include "platform/Utf.h"

namespace {

std::u16string_view TextOf(const char16_t* text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

} // namespace

// Only a view is stored, so the caller's text must outlive the argument.
SAFormatArg::SAFormatArg(const char16_t* text)
    : m_eKind(Kind::Text), m_strText(text ? std::u16string_view(text) : std::u16string_view(u"(null)")) {}

SAString::SAString(const char16_t* text) : m_strText(TextOf(text)) {}

SAString& SAString::operator=(const char16_t* text) {
  m_strText.assign(TextOf(text));
  return *this;
}

std::string SAString::ToUtf8() const { return platform::Utf16ToUtf8(m_strText); }

SAString operator+(const SAString& left, const SAString& right) {
  std::u16string text;
  text.reserve(left.GetLength() + right.GetLength());
  text.append(left.View()).append(right.View());
  return SAString(std::move(text));
}

SAString operator+(const SAString& left, const char16_t* right) { return left + SAString(right); }

SAString operator+(const char16_t* left, const SAString& right) { return SAString(left) + right; }
