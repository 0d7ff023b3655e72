// The open elements of one parse whose records are not written yet: equals
// writing each record as its element opens and changing it as it closes, on
// every text (the pending records of a run of short start tags).
//
// Internal to the accelerated parse. A run of short start tags opens elements whose
// fields all follow from their name-stack entries, so their records are
// written once, when their final form is known, instead of once as they open
// and again as they close.
#pragma once

#include <cstdint>

#include "platform/Compiler.h"
#include "xml/NameStack.h"
#include "xml/XmlDocument.h"
#include "xml/accel/RecordWrite.h"

// Name-stack entries `first` .. `last` of one parse whose elements' records
// are not written yet: elements opened by a run of short start tags, whose
// fields all follow from the stack. Entries `first` .. `runTop` were pushed
// by that run, each element the only child of the one below, numbered one
// after another; their entries stay as pushed until the range is empty,
// even once popped. Entries between `last` and `runTop` have their records.
// `last` is never above the stack's top, so the top is pending exactly when
// it equals `last`.
struct PendingRecords {
  int32_t first = 1;
  int32_t last = 0; // 0: none pending
  int32_t runTop = 0;
  bool Holds(int32_t entry) const { return entry >= first && entry <= last; }
  // Takes the entries from `entry` up out of the range.
  void KeepBelow(int32_t entry) {
    if (last >= entry) last = entry - 1 < first ? 0 : entry - 1;
  }
};

// The record of pending entry `entry` as the parse leaves an open element:
// the only child of the entry below, and the parent of the one above up to
// the top of its run. Its next sibling is none.
struct OpenRecord {
  int32_t start;
  uint32_t tagLength; // "<X>" or "<XY>"
  uint32_t flags;
  ElementId parentId;
  ElementId firstChildId;
  ElementId prevId;
};

inline OpenRecord PendingOpenRecord(const CNameStack& names, const char16_t* text, int32_t runTop, int32_t entry) {
  const int32_t nameStart = names.NameStart(entry);
  // Below the top of its run the next entry's name follows straight after it.
  const int32_t tagLength =
      entry < runTop ? names.NameStart(entry + 1) - nameStart : (text[nameStart + 1] == u'>' ? 3 : 4);
  return OpenRecord{nameStart - 1,
                    static_cast<uint32_t>(tagLength),
                    (static_cast<uint32_t>(entry - 1) & ELEM_LEVEL_MASK) | ELEM_FIRST_CHILD,
                    names.Element(entry - 1),
                    entry < runTop ? names.Element(entry + 1) : 0,
                    names.Element(entry)};
}

// Writes the whole record of pending entry `entry` as the parse leaves an
// open element.
inline void WritePending(ElementRecord& record, const CNameStack& names, const char16_t* text, int32_t runTop,
                  int32_t entry) {
  const OpenRecord open = PendingOpenRecord(names, text, runTop, entry);
  WriteRecord(record, open.start, static_cast<int32_t>(open.tagLength), open.tagLength, open.flags, open.parentId,
              open.firstChildId, 0, open.prevId);
}

// Writes the pending records of entries `from` and above as open elements
// and returns `pending` without them. Out of line: a text without runs of
// short start tags never calls it.
PendingRecords SettlePending(ElementRecord* const* pages, const CNameStack& names, const char16_t* text,
                             PendingRecords pending, int32_t from);

// The implicit close of pending entries `first` .. `last`, each the only
// child of the entry below and the parent of the entry above, which is still
// on the stack: every record written once, straight from the stack, as a
// leaf in the chain of `holder`'s children.
void ClosePendingChain(ElementRecord* const* pages, const CNameStack& names, ElementId holder, int32_t first,
                       int32_t last);

// The implicit close's loop of pending entries from `open` that each have their
// child open above them (the entry below `open` has it as its only child):
// equals the close's general step on each of them. Writes them by
// ClosePendingChain and returns the first entry it leaves to the general
// step, `open` itself when that entry is not pending. `openTop` is the
// stack's top.
QV_ALWAYS_INLINE int32_t ClosePendingChainFrom(ElementRecord* const* pages, const CNameStack& names, ElementId holder,
                                               const PendingRecords& pending, int32_t open, int32_t openTop) {
  if (!pending.Holds(open)) return open;
  const int32_t last = pending.last < openTop ? pending.last : openTop - 1;
  ClosePendingChain(pages, names, holder, open, last);
  return open <= last ? last + 1 : open;
}

// An open element's fields as the implicit close needs them: equals reading
// its record, on every open element. A pending element's come from the stack
// (its record is not read, it is written for the first time by the close),
// any other's from its record.
struct OpenFields {
  int32_t start;
  uint32_t startTagLength;
  ElementId firstChild;
  uint32_t flags;
  ElementId prevId;
  ElementId nextSibling;
};

QV_ALWAYS_INLINE OpenFields FieldsOfOpen(const ElementRecord& record, const CNameStack& names, const char16_t* text,
                                         const PendingRecords& pending, int32_t open) {
  if (pending.Holds(open)) {
    const OpenRecord opened = PendingOpenRecord(names, text, pending.runTop, open);
    return OpenFields{opened.start, opened.tagLength, opened.firstChildId, opened.flags, opened.prevId, 0};
  }
  return OpenFields{record.start, record.startTagLength, record.firstChildId, record.flags, record.prevId,
                    record.nextId};
}
