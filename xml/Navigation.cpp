// Element navigation: FindElement moves the position along one level of the
// index, re-reading each candidate's tag name from the text.
#include "xml/ElementPath.h"
#include "xml/XmlDocument.h"

namespace {

// ReadToken at `pos` followed by TokenMatches against `name`, in one pass that
// stops at the first unit that differs.
bool FirstTokenMatches(const char16_t* text, int32_t pos, const char16_t* name) {
  while (HasClass(text[pos], CC_SPACE)) ++pos;
  int32_t length = 0;
  for (char16_t unit = text[pos]; unit != 0 && !HasClass(unit, CC_TOKEN_DELIMITER); unit = text[pos + length]) {
    if (name[length] != unit) return false; // a shorter name differs at its NUL
    ++length;
  }
  if (length == 0 && text[pos] != 0) { // a delimiter forms a token of its own
    if (name[0] != text[pos]) return false;
    length = 1;
  }
  return IsNameEnd(name[length]);
}

} // namespace

bool CXmlDocument::FindElement(const char16_t* path) {
  if (m_index->capacity == 0) return false;

  const ElementPath elementPath = ReadElementPath(path);
  // Rooted and "//" paths must be well formed, but they never find an element.
  if (elementPath.kind != PATH_EMPTY && elementPath.kind != PATH_RELATIVE) return false;

  ElementId found = m_currentId != 0 ? RecordAt(m_currentId).nextId : RecordAt(m_parentId).firstChildId;
  if (elementPath.kind == PATH_RELATIVE) {
    // Only the first step's name takes part; the step ends where TokenMatches
    // stops comparing.
    const char16_t* stepName = elementPath.text + elementPath.stepStart;
    const char16_t* text = m_text.c_str();
    for (; found != 0; found = RecordAt(found).nextId) {
      if (FirstTokenMatches(text, RecordAt(found).start + 1, stepName)) break;
    }
  }
  if (found == 0) return false;

  m_currentId = found;
  m_parentId = RecordAt(found).parentId;
  m_childId = 0;
  m_nodeKind = START_TAG;
  m_nodeStart = 0;
  m_nodeLength = 0;
  return true;
}
