// A yardstick for the hostile texts of many unclosed elements: the least
// memory work the element index's layout asks of a parse that opens `count`
// elements and closes them all implicitly at the end of the text. Each
// 32-byte record is written when its start tag is read and rewritten once by
// the implicit close, which makes every one a child of the document; no text
// is read and nothing else is done.
#pragma once

#include <cstddef>
#include <vector>

#include "xml/XmlDocument.h"

namespace bench {

// Records 1 .. count of `records` (which holds count + 1), written as a chain
// of open elements, each the only child of the one before, then rewritten as
// the implicit close leaves them.
void WriteAndCloseRecords(std::vector<ElementRecord>& records);

// How many start tags "<a>" the text holds: the elements the unclosed and
// lone_end_tags shapes open.
size_t CountOpenedElements(const std::string& strUtf8);

} // namespace bench
