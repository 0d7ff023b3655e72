// The open elements of one parse whose records are not written yet.
//
// Internal to the parse. A run of short start tags opens elements whose
// fields all follow from their name-stack entries, so their records are
// written once, when their final form is known, instead of once as they open
// and again as they close.
#pragma once

#include <cstdint>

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
