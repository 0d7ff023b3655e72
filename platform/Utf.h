// UTF-16 <-> UTF-8 conversion, the one converter every caller uses.
//
// UTF-16 -> UTF-8: a lone surrogate becomes U+FFFD (as the Windows conversion
// does); everything else, NUL included, is converted unchanged.
// UTF-8 -> UTF-16: each ill-formed sequence (overlong form, surrogate code point,
// value above U+10FFFF, truncated or stray continuation byte) becomes one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Export.h"

namespace platform {

QV_PLATFORM_API std::string Utf16ToUtf8(std::u16string_view text);
QV_PLATFORM_API std::u16string Utf8ToUtf16(std::string_view text);

// Appends the UTF-8 form of `text` to `out`; avoids a temporary on hot paths.
QV_PLATFORM_API void AppendUtf8(std::string& out, std::u16string_view text);

// The most bytes the UTF-8 form of `units` UTF-16 units can take: three a
// unit (a surrogate pair is two units and four bytes).
constexpr size_t MaxUtf8Length(size_t units) { return 3 * units; }

// Writes the UTF-8 form of `text` to `out`, which must have room for
// MaxUtf8Length(text.size()) bytes, and returns the number of bytes written.
// Bytes of `out` past those written may be overwritten.
QV_PLATFORM_API size_t EncodeUtf8(std::u16string_view text, char* out);

} // namespace platform
