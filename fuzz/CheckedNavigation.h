// Navigation and attribute reading with their promises checked, shared by the
// fuzz targets that parse and those that edit.
#pragma once

#include <string>

class CXmlDocument;

namespace fuzz {

// The index invariants and a navigation position that lies inside the index
// (a current element names the parent position as its parent). Aborts on a
// broken rule, naming `when`.
void CheckDocument(const CXmlDocument& document, const char* when);

// FindElement(path) with what it promises: a rooted or // path finds nothing;
// a failed search changes no part of the position; a found element is one of
// the siblings searched (after the current element, or among the children of
// the parent position when there is none), it never descends or climbs, and
// becomes the current element. Returns FindElement's result.
bool CheckedFindElement(CXmlDocument& document, const std::u16string& path);

// ReadAttribute(name) with what it promises: the empty string when no element
// is current; the document is left unchanged. Returns the value.
std::u16string CheckedReadAttribute(const CXmlDocument& document, const char16_t* name);

} // namespace fuzz
