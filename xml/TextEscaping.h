// Escaping of plain text for use between the double quotes of an attribute
// value.
#pragma once

#include <string>

// Replaces each of " & ' < > in the NUL-terminated `text` by its predefined
// entity reference (&quot; &amp; &apos; &lt; &gt;) and copies every other unit
// unchanged: control characters, line breaks, units above U+007F and lone
// surrogates included. Every '&' is replaced, also one that already begins a
// reference, so escaping twice escapes twice. A null text gives the empty
// string.
std::u16string EncodeMarkupText(const char16_t* text);
