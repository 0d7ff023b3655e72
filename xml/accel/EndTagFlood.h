// A flood of copies of one lone end tag passed at once: equals scanning each
// copy and finding it lone, once the report is full (each copy would then set
// only the flags its first copy set).
#pragma once

#include <cstdint>

#include "xml/UnitSearch.h"

// Where the run of copies of the `length` units before `pos` that begins at
// `pos` ends. A copy of an end tag scans as the same end tag, since the scanner
// reads nothing past its '>'. The run repeats with period `length` exactly as
// far as it consists of whole copies.
inline int32_t SkipCopies(const char16_t* text, int32_t pos, int32_t length) {
  const int32_t repeated = FindPeriodEnd(text, pos, length) - pos;
  return pos + repeated - repeated % length;
}

