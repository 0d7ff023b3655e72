/*
 * Walks two element indexes in step and describes the first mismatch as text. The record counts
 * are compared before any record, so each id the loop visits is in use in both documents. Records
 * are matched by id, not by their place in the tree: the same tree numbered in another order
 * counts as different.
 */
#include "fuzz/IndexComparison.h"

#include <cstdint>

#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

// The wide parameters let fields of different integer types share one helper. Record 3 with
// lengths 12 and 15 gives "record 3: length 12 against 15".
std::string Difference(ElementId id, const char* field, int64_t first, int64_t second) {
  return "record " + std::to_string(id) + ": " + field + " " + std::to_string(first) + " against " +
         std::to_string(second);
}

} // namespace

std::string CompareIndexes(const CXmlDocument& first, const CXmlDocument& second) {
  using Access = CXmlDocumentTestAccess;
  const int32_t records = Access::NextRecord(first);
  if (records != Access::NextRecord(second)) {
    return "records in use: " + std::to_string(records) + " against " + std::to_string(Access::NextRecord(second));
  }
  for (ElementId id = 0; id < records; ++id) {
    const ElementRecord& a = Access::Record(first, id);
    const ElementRecord& b = Access::Record(second, id);
    if (a.start != b.start) return Difference(id, "start", a.start, b.start);
    if (a.length != b.length) return Difference(id, "length", a.length, b.length);
    if (a.startTagLength != b.startTagLength) return Difference(id, "startTagLength", a.startTagLength, b.startTagLength);
    if (a.endTagLength != b.endTagLength) return Difference(id, "endTagLength", a.endTagLength, b.endTagLength);
    if (a.flags != b.flags) return Difference(id, "flags", a.flags, b.flags);
    if (a.parentId != b.parentId) return Difference(id, "parentId", a.parentId, b.parentId);
    if (a.firstChildId != b.firstChildId) return Difference(id, "firstChildId", a.firstChildId, b.firstChildId);
    if (a.nextId != b.nextId) return Difference(id, "nextId", a.nextId, b.nextId);
    if (a.prevId != b.prevId) return Difference(id, "prevId", a.prevId, b.prevId);
  }
  return {};
}
