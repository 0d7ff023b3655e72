/*
 * Steps a cursor through NUL-terminated text: white space is skipped, the next token's inclusive
 * range is left in the cursor, and the text and name checks work from that range.
 */
#include "xml/Scanner.h"

bool SkipSpace(ScanCursor& cursor) {
  while (IsSpace(cursor.text[cursor.pos])) ++cursor.pos;
  cursor.tokenStart = cursor.pos;
  // An end one before the start marks an empty token, which is what ReadToken leaves when it fails
  // at the NUL.
  cursor.tokenEnd = cursor.pos - 1;
  return cursor.text[cursor.pos] != 0;
}

bool ReadToken(ScanCursor& cursor) {
  if (!SkipSpace(cursor)) return false;
  while (cursor.text[cursor.pos] != 0 && !HasClass(cursor.text[cursor.pos], CC_TOKEN_DELIMITER)) ++cursor.pos;
  // A delimiter forms a token of its own.
  if (cursor.pos == cursor.tokenStart) ++cursor.pos;
  cursor.tokenEnd = cursor.pos - 1;
  return true;
}

std::u16string TokenText(const ScanCursor& cursor) {
  if (cursor.tokenEnd < cursor.tokenStart) return std::u16string();
  return std::u16string(cursor.text + cursor.tokenStart, static_cast<size_t>(cursor.tokenEnd - cursor.tokenStart + 1));
}

int32_t CompareNames(const char16_t* first, const char16_t* second, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // The sign is the reverse of strcmp's: u"a" against u"c" gives 2.
    if (first[i] != second[i]) return static_cast<int32_t>(second[i]) - static_cast<int32_t>(first[i]);
  }
  return 0;
}

bool TokenMatches(const ScanCursor& cursor, const char16_t* name) {
  const int32_t n = cursor.tokenEnd - cursor.tokenStart + 1;
  // A name shorter than the token differs at its NUL, so the comparison stops there.
  return CompareNames(name, cursor.text + cursor.tokenStart, n) == 0 && IsNameEnd(name[n]);
}
