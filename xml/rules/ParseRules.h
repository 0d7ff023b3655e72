// The parse by its steps alone: each node scanned by the scanner's rules
// (ScanRules.h), each start tag linked as it comes, each end tag sought in a
// stack of copied names, each implicitly closed element handled one level at
// a time. The reference the accelerated parse (Parser.cpp) is checked
// against, and the parse of the rules-only build.
#pragma once

#include "xml/IndexBuilder.h"

// The loop over the nodes of the builder's text: fills records 1 and up and
// appends the parse's entries to the report. Returns the first element
// created, 0 when none. Linear in the text only while elements left open
// stay few: it is the reference, not the product's path.
ElementId ParseElementsByRules(CIndexBuilder& builder);
