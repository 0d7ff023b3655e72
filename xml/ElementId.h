// ElementId: a record number in a document's element index.
#pragma once

#include <cstdint>

// Page = id >> 16, slot = id & 0xFFFF. Id 0 is record 0, the document itself:
// as a parent it means the document; as a first child, next sibling, current
// element or current child it means none.
using ElementId = int32_t;
