/*
 * Flattens index records into strings by walking ids rather than tree links, so a record that no
 * link reaches is still listed.
 */
#include "xml/testing/RecordDump.h"

#include "xml/testing/XmlDocumentTestAccess.h"

std::string Narrow(std::u16string_view text) {
  std::string narrow;
  for (char16_t unit : text) narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
  return narrow;
}

std::string RecordLine(const ElementRecord& r) {
  std::string line = "s" + std::to_string(r.start) + " l" + std::to_string(r.length) + " t" +
                     std::to_string(r.startTagLength) + "/" + std::to_string(r.endTagLength) + " L" +
                     std::to_string(r.Level()) + " p" + std::to_string(r.parentId) + " c" +
                     std::to_string(r.firstChildId) + " n" + std::to_string(r.nextId) + " v" +
                     std::to_string(r.prevId);
  // Each flag brings its own leading space and the order is fixed, so expectations can compare
  // whole lines exactly.
  if (r.flags & ELEM_FIRST_CHILD) line += " F";
  if (r.flags & ELEM_UNENDED) line += " U";
  if (r.flags & ELEM_HAS_ERROR) line += " E";
  if (r.flags & DOC_MALFORMED) line += " M";
  return line;
}

std::vector<std::string> Records(const CXmlDocument& document) {
  std::vector<std::string> lines;
  // Starts at record 0, so a line's position in the result equals its record id.
  for (ElementId id = 0; id < CXmlDocumentTestAccess::NextRecord(document); ++id) {
    lines.push_back(RecordLine(CXmlDocumentTestAccess::Record(document, id)));
  }
  return lines;
}
