// Readable forms of a document's index and texts, for test expectations and
// failure messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xml/XmlDocument.h"

// ASCII units as they are, every other unit as '?'.
std::string Narrow(std::u16string_view text);

// One record as a line: start, length, tag lengths, level, links
// (parent / first child / next / prev) and flags (F first child, U unended,
// E has error, M malformed), e.g. "s0 l4 t4/0 L0 p0 c0 n0 v1 F".
std::string RecordLine(const ElementRecord& record);

// RecordLine of records 0 to m_nextRecord - 1.
std::vector<std::string> Records(const CXmlDocument& document);
