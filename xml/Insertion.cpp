// Element and attribute insertion: edits of the document's own text in place,
// followed by the index update that keeps every record true to the edited text
// without a new parse.
#include <string>

#include "xml/AttributeLocator.h"
#include "xml/Scanner.h"
#include "xml/TextEscaping.h"
#include "xml/UnitSearch.h"
#include "xml/XmlDocument.h"

namespace {

const char16_t* OrEmpty(const char16_t* text) { return text != nullptr ? text : u""; }

int32_t LengthOf(const char16_t* text) { return static_cast<int32_t>(std::char_traits<char16_t>::length(text)); }

// A series of small edits must not reallocate the text each time: when an edit
// would overflow the capacity, room for half as much again plus 128 units is
// taken at once. The text keeps the room after its NUL that the unit search
// needs (UNIT_SEARCH_SLACK).
void ReserveForEdit(BlockString& text, size_t editedLength) {
  if (editedLength + UNIT_SEARCH_SLACK > text.capacity()) text.reserve(editedLength + editedLength / 2 + 128);
}

// `value` in decimal, minus sign first; through the unsigned magnitude, so that
// INT32_MIN needs no special case.
std::u16string DecimalText(int32_t value) {
  char16_t digits[11];
  int32_t count = 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::u16string text;
  if (value < 0) text.push_back(u'-');
  while (count > 0) text.push_back(digits[--count]);
  return text;
}

// Where an attribute edit goes and what it writes: `removed` units from `at`
// give way to [space name][=]"value".
struct AttributeEdit {
  int32_t at = 0;
  int32_t removed = 0;
  bool writesName = false;   // a new attribute: space and name first
  bool writesEquals = false; // a new attribute, or one that had no value
};

AttributeEdit NewAttributeAt(int32_t at) { return {at, 0, true, true}; }

// The attribute as it is written: the name as given, the value escaped.
struct AttributeText {
  const char16_t* name;
  int32_t nameLength;
  const std::u16string& value;
};

// Makes the edit in `text`; returns the change of length.
int32_t WriteAttribute(BlockString& text, const AttributeEdit& edit, const AttributeText& attribute) {
  const int32_t inserted = (edit.writesName ? 1 + attribute.nameLength : 0) + (edit.writesEquals ? 1 : 0) +
                           static_cast<int32_t>(attribute.value.size()) + 2;
  ReserveForEdit(text, text.size() + static_cast<size_t>(inserted) - static_cast<size_t>(edit.removed));
  text.replace(static_cast<size_t>(edit.at), static_cast<size_t>(edit.removed), static_cast<size_t>(inserted), u'"');
  char16_t* out = text.data() + edit.at;
  if (edit.writesName) {
    *out++ = u' ';
    out = std::char_traits<char16_t>::copy(out, attribute.name, static_cast<size_t>(attribute.nameLength)) +
          attribute.nameLength;
  }
  if (edit.writesEquals) *out++ = u'=';
  ++out; // the opening quote
  std::char_traits<char16_t>::copy(out, attribute.value.data(), attribute.value.size());
  return inserted - edit.removed;
}

// How the markup scan reads the start tag at `start`: what the index and a
// parse of the text take from it.
struct StartTagReading {
  int32_t length = -1; // through its '>'; -1 when the scan finds no start tag
  uint32_t flags = 0;  // TOKEN_EMPTY_ELEMENT or 0
  int32_t nameEnd = 0; // just after the tag name; after the '<' when there is no start tag
  bool operator==(const StartTagReading&) const = default;
  StartTagReading Grown(int32_t delta) const { return {length + delta, flags, nameEnd}; }
};

// An element added under a name that begins no start tag (AddElement("") writes
// </>) has none to read; any edit inside its markup keeps the index as true to
// the text as it was.
StartTagReading ReadStartTag(const BlockString& text, int32_t start) {
  ScanCursor cursor;
  cursor.text = text.c_str();
  cursor.pos = start;
  ScanToken token;
  if (ScanNode(cursor, token) != NodeKind::START_TAG) return {-1, 0, start + 1};
  return {token.length, token.tokenFlags, cursor.tokenEnd + 1};
}

// Makes the edit in the start tag at `start`, whose '>' is at `tagEnd`, when
// the markup scan reads the edited tag as the same tag grown by the edit: same
// name, same end, same empty-element mark, the name's own units untouched.
// Otherwise the attribute goes in as a new one straight after the tag name,
// where, given a name of name characters, the scan's reading of the rest cannot
// change, and where the attribute reader, whenever it ends the tag name there
// too, finds it first. Returns the change of length.
int32_t WriteCheckedAttribute(BlockString& text, int32_t start, int32_t tagEnd, const AttributeEdit& edit,
                              const AttributeText& attribute) {
  const StartTagReading original = ReadStartTag(text, start);
  if (edit.at >= original.nameEnd && edit.at + edit.removed <= tagEnd) {
    const BlockString removed = text.substr(static_cast<size_t>(edit.at), static_cast<size_t>(edit.removed));
    const int32_t delta = WriteAttribute(text, edit, attribute);
    if (original.length < 0 || ReadStartTag(text, start) == original.Grown(delta)) return delta;
    text.replace(static_cast<size_t>(edit.at), static_cast<size_t>(delta + edit.removed), removed);
  }
  return WriteAttribute(text, NewAttributeAt(original.nameEnd), attribute);
}

} // namespace

bool CXmlDocument::AddElement(const char16_t* name) {
  name = OrEmpty(name);
  const ElementId element = NewRecord();
  const int32_t nameLength = LengthOf(name);
  const int32_t elementLength = nameLength + 3;

  // The end of record 0's content is the end of the text.
  const ElementRecord& document = RecordAt(0);
  const int32_t at = document.start + document.length - static_cast<int32_t>(document.endTagLength);
  const ElementId after = document.firstChildId != 0 ? RecordAt(document.firstChildId).prevId : 0;

  OwnText();
  ReserveForEdit(m_text, m_text.size() + static_cast<size_t>(elementLength));
  m_text.push_back(u'<');
  m_text.append(name, static_cast<size_t>(nameLength));
  m_text.append(u"/>");
  ViewOwnText();

  ElementRecord& record = RecordAt(element);
  record.start = at;
  record.length = elementLength;
  record.startTagLength = static_cast<uint32_t>(elementLength);
  record.endTagLength = 0;
  record.flags = 0;
  record.firstChildId = 0;
  LinkElement(0, after, element);
  ShiftPositions(element, elementLength);

  m_parentId = 0;
  m_currentId = element;
  m_childId = 0;
  m_nodeKind = NodeKind::START_TAG;
  m_nodeStart = 0;
  m_nodeLength = 0;
  return true;
}

void CXmlDocument::LinkElement(ElementId parent, ElementId after, ElementId element) {
  ElementRecord& record = RecordAt(element);
  record.parentId = parent;
  record.nextId = 0;
  if (after == 0) {
    record.flags |= ELEM_FIRST_CHILD;
    record.prevId = element;
    RecordAt(parent).firstChildId = element;
    return;
  }
  record.flags &= ~ELEM_FIRST_CHILD;
  record.prevId = after;
  RecordAt(after).nextId = element;
  RecordAt(RecordAt(parent).firstChildId).prevId = element;
}

bool CXmlDocument::SetAttribute(ElementId element, const char16_t* name, const char16_t* value) {
  if (element <= 0 || element >= m_nextRecord || m_nodeKind != NodeKind::START_TAG) return false;
  name = OrEmpty(name);
  const std::u16string escaped = EncodeMarkupText(OrEmpty(value));
  const int32_t nameLength = LengthOf(name);
  OwnText();

  ElementRecord& record = RecordAt(element);
  // The start tag's '>' is at tagEnd; every edit stays in front of it.
  const int32_t tagEnd = record.start + static_cast<int32_t>(record.startTagLength) - 1;
  ScanCursor cursor;
  cursor.text = m_text.c_str();
  cursor.pos = record.start + 1;
  cursor.tokenStart = cursor.pos;
  cursor.tokenEnd = cursor.pos - 1;

  AttributeEdit edit;
  if (LocateAttribute(cursor, name)) {
    const bool quoted = (cursor.options & CURSOR_QUOTED) != 0;
    if (!quoted && cursor.tokenStart == cursor.savedPos + cursor.spaceLength) {
      // The attribute stands without a value: its name gets one.
      edit.at = cursor.tokenEnd + 1;
      edit.writesEquals = true;
    } else if (!quoted && cursor.tokenStart == tagEnd) {
      // <a k=>: the value the attribute reader gives is the tag's '>'; the
      // quoted value goes in front of it.
      edit.at = tagEnd;
    } else {
      edit.at = quoted ? cursor.tokenStart - 1 : cursor.tokenStart;
      edit.removed = cursor.tokenEnd - cursor.tokenStart + 1 + (quoted ? 2 : 0);
    }
  } else {
    edit = NewAttributeAt(cursor.pos);
  }

  // When the attribute reader met nothing that the markup scan reads otherwise,
  // the two agree on every name and value up to the edit, and an edit that
  // stays in front of the tag's '>' without parting it from a '/' leaves the
  // scan's reading of the tag as it was. Any other edit (<a "q k=y/>,
  // <a?k=1>, <a k= />, <a k=x/>) is checked against the scan.
  const AttributeText attribute{name, nameLength, escaped};
  const int32_t editEnd = edit.at + edit.removed;
  const bool agreed = (cursor.options & CURSOR_READ_APART) == 0 &&
                      (editEnd < tagEnd || (editEnd == tagEnd && m_text[static_cast<size_t>(tagEnd) - 1] != u'/'));
  const int32_t delta = agreed ? WriteAttribute(m_text, edit, attribute)
                               : WriteCheckedAttribute(m_text, record.start, tagEnd, edit, attribute);
  ViewOwnText();

  record.startTagLength = static_cast<uint32_t>(static_cast<int32_t>(record.startTagLength) + delta);
  record.length += delta;
  ShiftPositions(element, delta);
  return true;
}

bool CXmlDocument::SetIntAttribute(const char16_t* name, int32_t value) {
  return SetAttribute(m_currentId, name, DecimalText(value).c_str());
}

// The records after the edit point, in document order, are the edited
// element's descendants, then for each ancestor from the innermost outwards
// the later siblings of the one below it with their descendants, the ancestor
// itself coming up once its own later content is done. `mark` is the innermost
// ancestor not yet reached; its length grows when the walk reaches it, every
// other record moves. Only firstChildId, nextId and parentId are followed.
void CXmlDocument::ShiftPositions(ElementId element, int32_t delta) {
  if (RecordAt(element).startTagLength == 0) return;
  ElementId mark = RecordAt(element).parentId;
  ElementId current = element;
  for (;;) {
    ElementId next = 0;
    bool descend = true;
    if (current == mark) {
      // Its children were all before the edit or have been moved already.
      mark = RecordAt(current).parentId;
      descend = false;
    }
    const ElementRecord& record = RecordAt(current);
    if (descend && record.firstChildId != 0) {
      next = record.firstChildId;
    } else if (record.nextId != 0) {
      next = record.nextId;
    } else {
      for (ElementId up = record.parentId;; up = RecordAt(up).parentId) {
        if (up == mark) {
          next = mark;
          break;
        }
        if (RecordAt(up).nextId != 0) {
          next = RecordAt(up).nextId;
          break;
        }
      }
    }

    ElementRecord& nextRecord = RecordAt(next);
    if (next == mark) {
      nextRecord.length += delta;
    } else {
      nextRecord.start += delta;
    }
    if (nextRecord.startTagLength == 0) return;
    current = next;
  }
}
