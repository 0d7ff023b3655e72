// A yardstick for the hostile texts of many unclosed elements: the least
// memory work the element index's layout asks of a parse that opens `count`
// elements and closes them all implicitly at the end of the text. Each
// 32-byte record is written once, in the form the implicit close leaves it
// (every one a child of the document); no text is read and nothing else is
// done.
#pragma once

#include <cstddef>
#include <vector>

#include "xml/XmlDocument.h"

namespace bench {

// Records 1 .. count of `records` (which holds count + 1), written as the
// implicit close leaves a chain of open elements, each of which was the only
// child of the one before.
void WriteClosedRecords(std::vector<ElementRecord>& records);

// How many start tags "<a>" the text holds: the elements the unclosed and
// lone_end_tags shapes open.
size_t CountOpenedElements(const std::string& strUtf8);

} // namespace bench
