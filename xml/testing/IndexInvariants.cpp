/*
 * Checks a document's element index and returns the first broken rule as text, or an empty string
 * when every rule holds. The count of records is tested first, because all later reads use record
 * numbers below it. Record 0 is then checked alone, next each element's offsets and flags against
 * the text, and last the links between elements. A pass runs only when those before it found
 * nothing, so the chain walk meets starts that already rise with the record number.
 */
#include "xml/testing/IndexInvariants.h"

#include <cstdint>
#include <string>
#include <vector>

#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

using Access = CXmlDocumentTestAccess;

std::string Describe(ElementId id, const std::string& what) { return "record " + std::to_string(id) + ": " + what; }

// Leaves firstChildId alone: CheckChains validates it when it takes record 0 as the first parent.
std::string CheckDocumentRecord(const CXmlDocument& document) {
  const ElementRecord& record = Access::Record(document, 0);
  if (record.start != 0) return Describe(0, "start is " + std::to_string(record.start) + ", not 0");
  if (record.length != static_cast<int32_t>(document.Text().size()))
    return Describe(0, "length " + std::to_string(record.length) + " is not the text length " +
                           std::to_string(document.Text().size()));
  if (record.startTagLength != 0 || record.endTagLength != 0) return Describe(0, "tag lengths are not 0");
  // Level bits count as strays here too, so record 0 must have level 0.
  if ((record.flags & ~(DOC_MALFORMED | ELEM_HAS_ERROR)) != 0)
    return Describe(0, "flags hold bits other than DOC_MALFORMED and ELEM_HAS_ERROR");
  if (record.parentId != 0 || record.nextId != 0 || record.prevId != 0)
    return Describe(0, "parentId, nextId or prevId is not 0");
  return {};
}

std::string CheckElementRecords(const CXmlDocument& document, int32_t next) {
  const std::u16string_view text = document.Text();
  const int64_t textLength = static_cast<int64_t>(text.size());
  // -1 lets a first element at offset 0 pass the strictly rising test.
  int32_t previousStart = -1;
  for (ElementId id = 1; id < next; ++id) {
    const ElementRecord& record = Access::Record(document, id);
    if (record.start < 0 || record.start >= textLength || text[static_cast<size_t>(record.start)] != u'<')
      return Describe(id, "start " + std::to_string(record.start) + " is not the offset of a '<'");
    if (record.start <= previousStart)
      return Describe(id, "start " + std::to_string(record.start) + " is not after the previous record's " +
                              std::to_string(previousStart));
    previousStart = record.start;
    // The sum is taken in 64 bits: start 10 with length 2147483647 would overflow 32 bits.
    if (static_cast<int64_t>(record.start) + record.length > textLength)
      return Describe(id, "markup of length " + std::to_string(record.length) + " runs past the text");
    // Also catches a negative length, which passes the test above: startTagLength is at least 0,
    // so it exceeds a length of -1.
    if (static_cast<int32_t>(record.startTagLength) > record.length)
      return Describe(id, "startTagLength " + std::to_string(record.startTagLength) + " exceeds length " +
                              std::to_string(record.length));
    if ((record.flags & ~(ELEM_LEVEL_MASK | ELEM_FIRST_CHILD | ELEM_UNENDED | ELEM_HAS_ERROR)) != 0)
      return Describe(id, "flags hold bits outside the level and the element flags");
  }
  return {};
}

// Walks every chain once; `inChain` catches an element linked twice or a cycle.
std::string CheckChains(const CXmlDocument& document, int32_t next) {
  // One mark per record number, shared by all parents, so an element reached from two different
  // chains is noticed as well.
  std::vector<bool> inChain(static_cast<size_t>(next), false);
  auto valid = [next](ElementId id) { return id > 0 && id < next; };
  for (ElementId parent = 0; parent < next; ++parent) {
    const ElementId first = Access::Record(document, parent).firstChildId;
    if (first == 0) continue;
    if (!valid(first)) return Describe(parent, "firstChildId " + std::to_string(first) + " is no element");
    ElementId previous = 0;
    for (ElementId child = first; child != 0; child = Access::Record(document, child).nextId) {
      // Must come before the number is used as an index below. The first child was validated
      // already, so a bad link found here belongs to `previous`, which is not 0.
      if (!valid(child)) return Describe(previous, "nextId " + std::to_string(child) + " is no element");
      // This also ends the walk on a cycle: no record is passed twice, which keeps the total cost
      // linear in the records.
      if (inChain[static_cast<size_t>(child)])
        return Describe(child, "is linked into a chain twice (a cycle or two parents)");
      inChain[static_cast<size_t>(child)] = true;
      const ElementRecord& record = Access::Record(document, child);
      if (record.parentId != parent)
        return Describe(child, "parentId " + std::to_string(record.parentId) + " but it is in the chain of " +
                                   std::to_string(parent));
      const bool isFirst = child == first;
      if (((record.flags & ELEM_FIRST_CHILD) != 0) != isFirst)
        return Describe(child, isFirst ? "first child without ELEM_FIRST_CHILD" : "ELEM_FIRST_CHILD on a later child");
      if (!isFirst && record.prevId != previous)
        return Describe(child, "prevId " + std::to_string(record.prevId) + " is not the previous sibling " +
                                   std::to_string(previous));
      // Since starts rise with the record number by now, siblings must be linked in ascending
      // number: a chain 3, 2 fails here.
      if (previous != 0 && record.start <= Access::Record(document, previous).start)
        return Describe(child, "is not after its previous sibling in the text");
      previous = child;
    }
    // After the walk `previous` is the last child. With a single child it equals `first`, so that
    // child must name itself.
    if (Access::Record(document, first).prevId != previous)
      return Describe(first, "prevId " + std::to_string(Access::Record(document, first).prevId) +
                                 " of a first child is not the last child " + std::to_string(previous));
  }
  // An element dropped cleanly from its siblings' links breaks nothing in the walk above; only its
  // missing mark shows it.
  for (ElementId id = 1; id < next; ++id) {
    if (!inChain[static_cast<size_t>(id)]) return Describe(id, "is in no parent's chain");
  }
  return {};
}

} // namespace

std::string CheckIndexInvariants(const CXmlDocument& document) {
  const int32_t next = Access::NextRecord(document);
  const ElementIndex& index = Access::Index(document);
  // Record 0 is always in use, hence at least 1. The upper bound keeps the reads that follow
  // within the allocated records.
  if (next < 1 || next > index.capacity)
    return "m_nextRecord " + std::to_string(next) + " is outside 1 .. capacity " + std::to_string(index.capacity);
  std::string problem = CheckDocumentRecord(document);
  if (problem.empty()) problem = CheckElementRecords(document, next);
  if (problem.empty()) problem = CheckChains(document, next);
  return problem;
}
