// The markup scan by its rules alone: one unit at a time, each unit met by
// the first of the numbered rules that fits, with no shortcut. It is the
// reference the scanner's fast paths (Scanner.cpp) are checked against, and
// the scanner of the rules-only build.
#pragma once

#include <cstdint>

#include "xml/Scanner.h"

// ScanNode by the rules: the same contract, results, cursor and entries.
// Reads no unit past the NUL and loads nothing outside the text.
int32_t ScanNodeByRules(ScanCursor& cursor, ScanToken& token);
