// Checks the element index of a parsed document, for tests and fuzzers.
#pragma once

#include <string>

class CXmlDocument;

// Checks record 0 and the four invariants that every parse and every insertion
// keep:
//  1. records 1 .. m_nextRecord - 1 are elements, numbered in the order in
//     which their start tags occur in the text;
//  2. each parent's children form a chain from its firstChildId along nextId,
//     in document order, ending with 0, every member naming that parent, and
//     every element is in exactly one chain;
//  3. in every child but the first, prevId names the previous sibling; in the
//     first it names the last child; exactly the first child of each parent
//     carries ELEM_FIRST_CHILD;
//  4. the text holds '<' at each element's start, the element's markup (length
//     units from start) lies in the text, and startTagLength <= length.
// Returns a description of the first broken rule naming the record, or the
// empty string when everything holds. Costs time linear in the records.
std::string CheckIndexInvariants(const CXmlDocument& document);
