#include "xml/AttributeLocator.h"

#include "xml/UnitSearch.h"

namespace {

bool IsSpace(char16_t unit) { return unit == u' ' || unit == u'\n' || unit == u'\t' || unit == u'\r'; }

// Every unit that ends a token lies below '@', where names rarely go: one
// comparison passes over a letter.
bool EndsValue(char16_t unit) { return unit < u'@' && (unit == 0 || IsSpace(unit) || unit == u'>'); }

bool EndsName(char16_t unit) { return unit < u'@' && (unit == 0 || HasClass(unit, CC_ATTRIBUTE_NAME_END)); }

// TokenMatches for the token of `length` units at `token`, inline.
bool NameMatches(const char16_t* token, int32_t length, const char16_t* name) {
  for (int32_t i = 0; i < length; ++i) {
    if (name[i] != token[i]) return false; // a shorter name differs at its NUL
  }
  return IsNameEnd(name[length]);
}

// Reads one token at cursor.pos, which is neither white space nor the end of
// the text, into tokenStart..tokenEnd. An unquoted token that would be empty is
// its first unit alone, so '=', '/', '>' and '?' stand as tokens of their own.
// Returns true for a quoted token.
bool ReadAttributeToken(ScanCursor& cursor, bool valuePosition) {
  const char16_t* text = cursor.text;
  const char16_t first = text[cursor.pos];
  if (first == u'"' || first == u'\'') {
    cursor.tokenStart = cursor.pos + 1;
    const int32_t end = first == u'"' ? FindUnit<u'"'>(text, cursor.tokenStart) : FindUnit<u'\''>(text, cursor.tokenStart);
    cursor.tokenEnd = end - 1;
    cursor.pos = text[end] == first ? end + 1 : end;
    cursor.options |= CURSOR_QUOTED;
    return true;
  }
  int32_t end = cursor.pos;
  if (valuePosition) {
    while (!EndsValue(text[end])) ++end;
  } else {
    while (!EndsName(text[end])) ++end;
  }
  if (end == cursor.pos) ++end;
  cursor.tokenStart = cursor.pos;
  cursor.tokenEnd = end - 1;
  cursor.pos = end;
  cursor.options &= ~CURSOR_QUOTED;
  return false;
}

} // namespace

bool LocateAttribute(ScanCursor& cursor, const char16_t* name) {
  const char16_t* text = cursor.text;
  bool tagNamePassed = false;
  bool valuePosition = false; // the previous token was '='
  int32_t matchedEnd = -1;    // last unit of the matched name; -1 while none matched

  auto succeedWithMatchedName = [&]() {
    cursor.tokenStart = cursor.savedPos + cursor.spaceLength;
    cursor.tokenEnd = matchedEnd;
    cursor.pos = matchedEnd + 1;
    cursor.options &= ~CURSOR_QUOTED;
    return true;
  };

  for (;;) {
    const int32_t lead = cursor.pos;
    while (IsSpace(text[cursor.pos])) ++cursor.pos;
    if (text[cursor.pos] == 0) break;

    const bool quoted = ReadAttributeToken(cursor, valuePosition);
    if (valuePosition || quoted) {
      if (matchedEnd >= 0) return valuePosition ? true : succeedWithMatchedName();
      valuePosition = false; // another attribute's value
      continue;
    }
    const char16_t first = text[cursor.tokenStart];
    if (first == u'=') {
      valuePosition = true;
      continue;
    }
    if (first == u'>' || first == u'/' || first == u'?') {
      cursor.pos = lead;
      break;
    }
    if (matchedEnd >= 0) return succeedWithMatchedName(); // a name follows the matched one
    if (!tagNamePassed) {
      tagNamePassed = true;
      continue;
    }
    if (name != nullptr && NameMatches(text + cursor.tokenStart, cursor.tokenEnd - cursor.tokenStart + 1, name)) {
      matchedEnd = cursor.tokenEnd;
      cursor.savedPos = lead;
      cursor.spaceLength = cursor.tokenStart - lead;
    }
  }

  // The tag ended, or the text did.
  if (matchedEnd < 0) return false;
  if (valuePosition) { // the text ended right after the '='
    cursor.tokenStart = cursor.pos;
    cursor.tokenEnd = cursor.pos - 1;
    cursor.options &= ~CURSOR_QUOTED;
    return true;
  }
  return succeedWithMatchedName();
}
