// A run of short start tags ("<a>", "<ab>", no attributes) taken without a
// scan: equals scanning each as a start tag and opening it, on every text.
#pragma once

#include <cstdint>

#include "xml/ElementId.h"
#include "xml/NameStack.h"

// Pushes an entry for each start tag "<X>" or "<XY>" from `pos` on, their
// elements numbered from `element`, and moves `pos` past them. Returns how
// many it pushed.
int32_t PushShortStartTags(CNameStack& names, const char16_t* text, int32_t& pos, ElementId element);
