// The markup scanner and the token reader: the read cursor over a document text,
// the result of scanning one markup node, and the engine's one name test.
//
// All text is UTF-16, read one code unit at a time; a unit of value 0 ends the
// text. Offsets are unit indexes into the text.
#pragma once

#include <cstdint>
#include <string>

#include "xml/CharacterClasses.h"

// Kinds of markup node, shared by the scanner, the parse and m_nodeKind.
// Scoped, so that no enumerator is a global name (TEXT is a Windows macro),
// and plain integers, as a token's kind and ScanNode's result also take
// SCAN_MALFORMED and SCAN_END.
struct NodeKind {
  enum : int32_t {
    END_TAG = 0,
    START_TAG = 1, // start tag or empty-element tag; as m_nodeKind, an element
    TEXT = 2,
    WHITESPACE = 4,
    CDATA_SECTION = 8,
    PROCESSING_INSTRUCTION = 16,
    COMMENT = 32,
    DOCUMENT_TYPE = 64,
  };
};

// ScanNode results that are no node kinds.
inline constexpr int32_t SCAN_MALFORMED = -1;
inline constexpr int32_t SCAN_END = -2;

// ScanToken::tokenFlags: the start tag ends with "/>".
inline constexpr uint32_t TOKEN_EMPTY_ELEMENT = 0x10000;

// ScanCursor::options: the span reported by the attribute locator stood in quotes.
inline constexpr uint32_t CURSOR_QUOTED = 0x8000;

// A read cursor over a NUL-terminated text, owned by its caller.
struct ScanCursor {
  int32_t tokenStart = 0;  // first unit of the last name or token read
  int32_t tokenEnd = -1;   // its last unit; tokenStart - 1 when empty
  int32_t pos = 0;         // read position
  const char16_t* text = nullptr; // not owned
  uint32_t options = 0;    // CURSOR_QUOTED is kept here by the attribute locator
  int32_t savedPos = 0;    // attribute locator: position before the matched name's white space
  int32_t spaceLength = 0; // attribute locator: length of that white space
};

// What one ScanNode call returns, owned by its caller.
struct ScanToken {
  int32_t kind = 0;        // a NodeKind, SCAN_MALFORMED or SCAN_END
  int32_t start = 0;       // offset where the scan began; for markup, its '<'
  int32_t length = 0;      // units covered; for markup, through its closing '>'
  uint32_t tokenFlags = 0; // TOKEN_EMPTY_ELEMENT or 0
  std::u16string diagnostics; // report entries recorded while scanning; only appended to
};

// Scans one node from cursor.pos; sets the token, moves cursor.pos to the node's
// end and, for start tags, end tags and processing instructions, sets the
// cursor's token range to the (target) name. Returns token.kind; at the end of
// the text it returns SCAN_END and leaves token.kind and token.length 0.
// Never fails: malformed markup comes back as SCAN_MALFORMED with its entries
// appended to token.diagnostics, and every call consumes at least one unit
// unless it returns SCAN_END.
// REQUIRES: the text is stored as TextStorage.h asks, with UNIT_SEARCH_SLACK
// units of room after its NUL.
int32_t ScanNode(ScanCursor& cursor, ScanToken& token);

// ScanNode for a caller that reads no character data, comments or processing
// instructions: text, white space and every comment and processing
// instruction that ends are passed without a node of their own, and the node
// that follows them (at a '<') is scanned and returned, or SCAN_END at the end
// of the text. The nodes returned, their tokens and entries are those ScanNode
// returns for the same text, with the nodes passed left out; the cursor's
// token range is set as ScanNode sets it after start and end tags, and is
// unspecified after other nodes.
int32_t ScanMarkupNode(ScanCursor& cursor, ScanToken& token);

// Where the run of short malformed nodes at `pos` ends: each node a '<'
// followed by a unit that begins no markup and then by '<' (a node of two
// units) or '>' (three units, through it); `pos` itself when no such node is
// there. ScanNode returns each of them as SCAN_MALFORMED and, once
// token.diagnostics is full (ReportIsFull), records nothing for them, so a
// caller that would only repeat what it did for the node before may move its
// cursor past the whole run at once. REQUIRES: a text as ScanNode requires.
int32_t SkipShortBadTags(const char16_t* text, int32_t pos);

// Advances pos over white space (tab, line feed, carriage return, space), then
// sets tokenStart = pos and tokenEnd = pos - 1. True when pos is not at the end.
bool SkipSpace(ScanCursor& cursor);

// Reads one token: the run of units up to the end of the text or a token
// delimiter (white space ! " ' / ; < = > ? \), or the delimiter alone when the run
// would be empty. False when only white space remains.
bool ReadToken(ScanCursor& cursor);

// A copy of the units tokenStart..tokenEnd.
std::u16string TokenText(const ScanCursor& cursor);

// True when `name` begins with the token's units and continues with its end or
// a name-end unit (space / = [ ]): the token Item matches Item, Item/Sub,
// Item[1] and Item=x, but not Items or Ite.
bool TokenMatches(const ScanCursor& cursor, const char16_t* name);

// Compares n units of two texts: 0 when equal, else second[i] - first[i] at the
// first difference, as unsigned 16-bit values. Exact: no case folding.
int32_t CompareNames(const char16_t* first, const char16_t* second, int32_t n);

// True for the units that may end a name in a name test: NUL, space, / = [ ].
inline bool IsNameEnd(char16_t unit) { return unit == 0 || HasClass(unit, CC_NAME_END); }
