// The engine's one memory rule: how a text it reads is stored, and what any
// of its readers (the scanner, the unit searches, the attribute walk, the
// attribute reader, navigation) may load around it. Every reader follows it;
// the comments elsewhere refer here rather than state it again.
//
// A text is a run of UTF-16 units ended by a unit of value 0 (the NUL), at an
// address aligned to its units.
//  - After the NUL: a reader may load up to UNIT_SEARCH_SLACK units past the
//    NUL (a 16-byte block from any unit up to the NUL reaches 7 units past
//    it, the 64-byte aligned line that holds such a unit 31). A text the
//    document owns is stored with that room (SetText reserves it); a caller's
//    text is read where it lies only when the reach ends in the NUL's own
//    page (ReachEndsInNulPage): memory is mapped and protected by whole pages
//    of 4 KiB or a multiple, so the reach then faults nowhere.
//  - Before the first unit: with the vector paths, outside the sanitizers,
//    the attribute walk of a start tag in the text's first 64-byte line loads
//    that whole line, up to 62 bytes before the first unit. An aligned line
//    never crosses a page, so those bytes share the first unit's page and
//    the load faults nowhere. Loading the text's own units alone there cost
//    4.5 % of the instructions of a tiny job, 3.8 % of a typical one and
//    4.3 % at 1 MiB (bench/performance-notes.md). No other load begins
//    before the first unit.
//  - Units loaded outside the text never decide a branch or a result: the
//    vector masks drop them, and every test of single units stops at the NUL
//    (a test of the unit after a given one comes only once that one is known
//    not to be the NUL).
//  - Under the sanitizers the walk loads only the text's units, texts are
//    always copied, and each load is checked against the storage it reads.
//  - TextLength alone reads a text without room after its NUL (UnitSearch.h):
//    aligned blocks and lines only, which never cross a page either.
#pragma once

#include <cstddef>
#include <cstdint>

// Units of room a text keeps after its NUL: one 64-byte line less the NUL's
// own unit, rounded up.
inline constexpr size_t UNIT_SEARCH_SLACK = 32;

// Whether a caller's text of `length` units may be read where it lies: its
// address is aligned to its units, and the reach after its NUL ends in the
// NUL's page.
inline bool ReachEndsInNulPage(const char16_t* text, size_t length) {
  constexpr uintptr_t PAGE = 4096;
  const uintptr_t end = reinterpret_cast<uintptr_t>(text + length);
  return (reinterpret_cast<uintptr_t>(text) & 1) == 0 &&
         (end & (PAGE - 1)) <= PAGE - UNIT_SEARCH_SLACK * sizeof(char16_t);
}
