// Element navigation: FindElement moves the position along one level of the
// index, re-reading each candidate's tag name from the text.
#include "xml/ElementPath.h"
#include "xml/PreparedName.h"
#include "xml/XmlDocument.h"

namespace {

// Every token delimiter lies at or below the backslash: lowercase letters and
// every unit above ASCII cost one comparison.
bool EndsToken(char16_t unit) { return unit <= u'\\' && (unit == 0 || HasClass(unit, CC_TOKEN_DELIMITER)); }

// ReadToken at `pos` followed by TokenMatches against `name`, in one pass that
// stops at the first unit that differs.
bool FirstTokenMatches(const char16_t* text, int32_t pos, const char16_t* name) {
  const char16_t* at = text + pos;
  while (IsSpace(*at)) ++at;
  const char16_t* expected = name;
  if (EndsToken(*at)) { // a delimiter forms a token of its own; the end of the text an empty one
    if (*at != 0 && *expected++ != *at) return false;
  } else {
    do {
      if (*expected != *at) return false; // a shorter name differs at its NUL
      ++expected;
    } while (!EndsToken(*++at));
  }
  return IsNameEnd(*expected);
}

} // namespace

bool CXmlDocument::MakeCurrent(ElementId found) {
  if (found == 0) return false;
  m_currentId = found;
  m_parentId = RecordAt(found).parentId;
  m_childId = 0;
  m_nodeKind = NodeKind::START_TAG;
  m_nodeStart = 0;
  m_nodeLength = 0;
  return true;
}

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
    const char16_t* text = m_textView.data();
    for (; found != 0; found = RecordAt(found).nextId) {
      if (FirstTokenMatches(text, RecordAt(found).start + 1, stepName)) break;
    }
  }
  return MakeCurrent(found);
}

bool CXmlDocument::FindElement(const CPreparedName& name) {
  if (!name.IsPlain()) return FindElement(name.Text());
  if (m_index->capacity == 0) return false;
  // A plain name is a relative path of one step, that name; its test is
  // FirstTokenMatches with the name's length known.
  ElementId found = m_currentId != 0 ? RecordAt(m_currentId).nextId : RecordAt(m_parentId).firstChildId;
  const char16_t* text = m_textView.data();
  for (; found != 0; found = RecordAt(found).nextId) {
    const char16_t* at = text + RecordAt(found).start + 1;
    while (IsSpace(*at)) ++at;
    if (name.StandsAt(at) && EndsToken(at[name.Length()])) break;
  }
  return MakeCurrent(found);
}
