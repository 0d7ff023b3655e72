// Reference decoding of stored markup text: turns an attribute value as it
// stands in the document text into plain UTF-16 text.
#pragma once

#include <cstdint>
#include <string>

// Decodes the `length` units of `text` (-1: up to its NUL; a NUL unit ends the
// text in either case). Numeric references (&#65; &#x41;) and the named
// character references of the entity table (&amp; &alpha;) are replaced by
// their code point; a code point of 0x10000 or more, taken as unsigned 32 bits,
// becomes a surrogate pair wrapped onto 20 bits, anything below one unit (lone
// surrogates and control characters included). Everything else is copied,
// including every '&' that does not begin a reference: one whose body (the
// units up to ';') is longer than 9 units, holds a unit at or above U+0080,
// is cut off by the end of the text, names no known entity or has the
// numeric value 0.
//
// Letters A-Z in a body are folded, so &AMP; is &amp;. Where two entity names
// differ only in case, a body written all in lowercase takes the lowercase
// entity (&alpha; U+03B1, &darr; U+2193) and any other spelling the other one
// (&Alpha; and &ALPHA; U+0391, &dArr; U+21D3).
//
// Never lengthens the text: the result's room is reserved once and filled in
// one pass. A null text gives the empty string.
std::u16string DecodeMarkupText(const char16_t* text, int32_t length = -1);
