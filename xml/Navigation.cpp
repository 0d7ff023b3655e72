// Element navigation: FindElement moves the position along one level of the
// index, re-reading each candidate's tag name from the text.
#include "xml/ElementPath.h"
#include "xml/XmlDocument.h"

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
    for (; found != 0; found = RecordAt(found).nextId) {
      ScanCursor cursor;
      cursor.text = m_text.c_str();
      cursor.pos = RecordAt(found).start + 1;
      ReadToken(cursor);
      if (TokenMatches(cursor, stepName)) break;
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
