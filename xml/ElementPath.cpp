#include "xml/ElementPath.h"

#include "xml/Scanner.h"

namespace {

// Every name-end unit lies at or below ']': lowercase letters and every unit
// above ASCII cost one comparison.
bool EndsName(char16_t unit) { return unit <= u']' && IsNameEnd(unit); }

void SkipName(const char16_t* text, int32_t& position) {
  while (!EndsName(text[position])) ++position;
}

// Reads "[" body "]" from the '[' at `position`; false when it is malformed.
bool ReadPredicate(const char16_t* text, int32_t& position) {
  ++position;
  const char16_t first = text[position];
  if (first >= u'1' && first <= u'9') {
    do ++position;
    while (text[position] >= u'0' && text[position] <= u'9');
  } else if (first == u'@') {
    ++position;
    SkipName(text, position);
    if (text[position] == u'=') {
      ++position;
      const char16_t quote = text[position];
      if (quote == u'\'' || quote == u'"') {
        ++position;
        while (text[position] != quote) {
          if (text[position] == 0) return false;
          ++position;
        }
        ++position;
      } else {
        while (text[position] != u']' && text[position] != 0) ++position;
      }
    }
  } else {
    SkipName(text, position); // also a body such as 0, or none at all
  }
  if (text[position] != u']') return false;
  ++position;
  return true;
}

// Reads the steps from the step start; false when the text breaks the grammar,
// with `position` on the offending unit.
bool ReadSteps(const char16_t* text, int32_t& position, bool singleStep) {
  if (text[position] == 0) return false; // "/" or "//" alone
  for (;;) {
    SkipName(text, position);
    if (text[position] == u'[' && !ReadPredicate(text, position)) return false;
    if (text[position] == 0) return true;
    if (text[position] != u'/' || singleStep) return false;
    ++position;
    if (text[position] == u'@') {
      ++position;
      SkipName(text, position);
      return text[position] == 0;
    }
    if (text[position] == 0) return false; // trailing '/'
  }
}

} // namespace

ElementPath ReadElementPath(const char16_t* text) {
  ElementPath path;
  path.text = text;
  if (text == nullptr || text[0] == 0) return path;

  // The usual path is one plain name: valid, relative, its step at 0.
  int32_t nameEnd = 0;
  SkipName(text, nameEnd);
  if (text[nameEnd] == 0) {
    path.kind = PATH_RELATIVE;
    return path;
  }

  if (text[0] != u'/') {
    path.kind = PATH_RELATIVE;
    path.stepStart = 0;
  } else if (text[1] != u'/') {
    path.kind = PATH_ROOTED;
    path.stepStart = 1;
  } else {
    path.kind = PATH_DESCENDANT;
    path.stepStart = 2;
  }
  path.position = path.stepStart;
  if (!ReadSteps(text, path.position, path.kind == PATH_DESCENDANT)) {
    path.kind = PATH_INVALID;
    return path;
  }
  path.position = path.stepStart;
  return path;
}
