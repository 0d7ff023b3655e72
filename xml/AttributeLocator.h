// Finds an attribute in a start tag, for attribute reading and for setting
// attributes: the span of its value, or the place where a new one would go.
#pragma once

#include "xml/PreparedName.h"
#include "xml/Scanner.h"

// ScanCursor::options: before the place LocateAttribute reported, the tag held
// something the markup scan reads otherwise: a quoted token outside value
// position (<a "x>y" k=1>), which the scan takes for plain units, or a tag name
// ending at '=' or '?' (<a?k=1>), which the scan takes into the name. When it
// is clear and that place lies in front of the '>' that ends the tag for the
// scan, the two read the same names and values up to that place.
inline constexpr uint32_t CURSOR_READ_APART = 0x4000;

// REQUIRES: cursor.text is NUL-terminated and cursor.pos is just after the '<'
// of a start tag. `name` is NUL-terminated; null matches no attribute.
//
// Reads the tag token by token: first the tag name, which is never compared,
// then attribute names, '=' and values. A value is quoted (' or ", running to
// the same quote or to the end of the text) or unquoted, running up to white
// space, '>' or the end of the text, so in <a href=x/> the value is "x/". The
// tag ends at the first '>', '/' or '?' met outside a value. Names compare by
// TokenMatches: exact, case-sensitive. The first attribute whose name matches
// decides; later ones are never looked at.
//
// True when found. tokenStart..tokenEnd is then the value without its quotes,
// CURSOR_QUOTED in options says whether it stood in quotes, and pos is just
// after it (after the closing quote). An attribute without a value (<a k>,
// <a k b="1">, <a k "1">) reports its own name as the span, unquoted; one that
// the text ends just after (<a k=) reports an empty span at the end. savedPos
// is where the white space before the matched name begins and spaceLength its
// length, so the name begins at savedPos + spaceLength.
//
// False when the tag has no such attribute; pos is then the insertion point for
// a new one: just after the tag's last token, in front of any white space
// before the '>', '/' or '?' that ends it, or the end of the text when the tag
// is not closed. The span, CURSOR_QUOTED, savedPos and spaceLength are left as
// given.
//
// Either way CURSOR_READ_APART is set or cleared as it says. Allocates
// nothing; options bits other than CURSOR_QUOTED and CURSOR_READ_APART are
// kept. Quoted values are searched with FindUnit, so the text must be stored
// as FindUnit requires (the document's own text is).
bool LocateAttribute(ScanCursor& cursor, const char16_t* name);

// Where an attribute's value lies, as LocateAttribute reports it: its first
// unit and its length; `found` false when the tag has no such attribute.
struct AttributeSpan {
  int32_t start = 0;
  int32_t length = 0;
  bool found = false;
};

// LocateAttribute for two names in one walk of the start tag whose '<' lies
// just before `pos`: each span is the one LocateAttribute reports for its
// name (a null name matches nothing). The walk stops once both are found.
// REQUIRES: `text` as LocateAttribute requires.
void LocateAttributes(const char16_t* text, int32_t pos, const char16_t* first, const char16_t* second,
                      AttributeSpan& firstSpan, AttributeSpan& secondSpan);
// The same for prepared names; two plain ones are compared word by word.
void LocateAttributes(const char16_t* text, int32_t pos, const CPreparedName& first, const CPreparedName& second,
                      AttributeSpan& firstSpan, AttributeSpan& secondSpan);
