// The path text that FindElement takes, read in place: its kind and where its
// first step's name begins. Only that name takes part in a search; the rest of
// the path must be well formed but neither narrows nor deepens it.
//
// Grammar, over UTF-16 units with NUL as the end:
//   path      := ""  |  ["/" | "//"] step ("/" step)* ["/" "@" name]
//   step      := name ["[" body "]"]
//   body      := [1-9][0-9]*  |  "@" name ["=" value]  |  name
//   value     := "'" any* "'"  |  '"' any* '"'  |  (not "]")*
//   name      := (any unit but space / = [ ])*      -- may be empty
// A "//" path has exactly one step.
#pragma once

#include <cstdint>

enum ElementPathKind : int32_t {
  PATH_INVALID = -1,
  PATH_EMPTY = 0,      // null or empty text: the next element, whatever its name
  PATH_RELATIVE = 1,   // does not begin with '/'
  PATH_ROOTED = 2,     // begins with one '/'
  PATH_DESCENDANT = 3, // begins with "//"
};

struct ElementPath {
  int32_t kind = PATH_EMPTY;      // an ElementPathKind
  const char16_t* text = nullptr; // the caller's text, not owned; may be null
  int32_t position = 0;           // the step start when valid; the offending unit when not
  int32_t stepStart = 0;          // index of the first step's name: 0, 1 or 2
};

// Reads `text` (NUL-terminated or null) against the grammar above. Allocates
// nothing and reads no unit past the NUL.
ElementPath ReadElementPath(const char16_t* text);
