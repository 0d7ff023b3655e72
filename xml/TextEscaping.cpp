#include "xml/TextEscaping.h"

std::u16string EncodeMarkupText(const char16_t* text) {
  std::u16string result;
  if (text == nullptr) return result;
  const size_t length = std::char_traits<char16_t>::length(text);
  // Room for a few references; a text that needs more grows the string further.
  result.reserve(length + length / 10 + 7);
  for (const char16_t* unit = text; *unit != 0; ++unit) {
    switch (*unit) {
      case u'"': result.append(u"&quot;"); break;
      case u'&': result.append(u"&amp;"); break;
      case u'\'': result.append(u"&apos;"); break;
      case u'<': result.append(u"&lt;"); break;
      case u'>': result.append(u"&gt;"); break;
      default: result.push_back(*unit); break;
    }
  }
  return result;
}
