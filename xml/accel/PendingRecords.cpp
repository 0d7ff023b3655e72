/*
 * Writes the records that a run of short start tags left pending, taking their fields from the
 * name stack and the text: as open elements when they are settled, or as leaves of one sibling
 * chain when an implicit close takes them.
 */
#include "xml/accel/PendingRecords.h"

#include "platform/Compiler.h"

QV_NOINLINE PendingRecords SettlePending(ElementRecord* const* pages, const CNameStack& names, const char16_t* text,
                                         PendingRecords pending, int32_t from) {
  for (int32_t entry = from > pending.first ? from : pending.first; entry <= pending.last; ++entry) {
    const ElementId element = names.Element(entry);
    WritePending(pages[element >> INDEX_PAGE_SHIFT][element & (INDEX_PAGE_RECORDS - 1)], names, text, pending.runTop,
                 entry);
  }
  pending.KeepBelow(from);
  return pending;
}

void ClosePendingChain(ElementRecord* const* pages, const CNameStack& names, ElementId holder, int32_t first,
                       int32_t last) {
  for (int32_t entry = first; entry <= last; ++entry) {
    const ElementId element = names.Element(entry);
    const int32_t nameStart = names.NameStart(entry);
    // Neighbouring names lie one tag apart, so name starts 5 and 8 give a tag of 3 units and a
    // record start of 4.
    const int32_t tagLength = names.NameStart(entry + 1) - nameStart;
    WriteRecord(pages[element >> INDEX_PAGE_SHIFT][element & (INDEX_PAGE_RECORDS - 1)], nameStart - 1, tagLength,
                static_cast<uint32_t>(tagLength), (static_cast<uint32_t>(entry - 1) & ELEM_LEVEL_MASK) | ELEM_UNENDED,
                holder, 0, names.Element(entry + 1), names.Element(entry - 1));
  }
}

