// The C run-time's wide-text-to-integer conversions, over char16_t.
//
// Rules as the Microsoft run-time applies them: leading white space (tab, line
// feed, vertical tab, form feed, carriage return, space), an optional sign, then
// ASCII digits only. Results are 32-bit, as `long` is on Windows, and saturate
// at INT32_MIN / INT32_MAX when the digits overflow. A NUL unit ends the text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Export.h"

namespace platform {

// Decimal; no digits gives 0.
QV_PLATFORM_API int32_t _wtol(const char16_t* text);
QV_PLATFORM_API int32_t _wtoi(const char16_t* text);
// _wtoi of the `length` units at `text` as though a NUL followed them: no unit
// after them is read. *stop (if given) is where the reading stopped: after the
// white space, sign and digits it took in, or after the digit that saturated
// the value; at most `text + length`. No unit after *stop changes the result.
QV_PLATFORM_API int32_t SpanToInt(const char16_t* text, size_t length, const char16_t** stop = nullptr);

// `base` 0 or 2..36 as in the C library (base 16 accepts a leading 0x / 0X, base 0
// picks 8, 10 or 16 from the prefix). When no digits are read the result is 0 and
// *end (if given) is `text`; otherwise *end is the first unit after the digits.
QV_PLATFORM_API int32_t wcstol(const char16_t* text, const char16_t** end, int base);

} // namespace platform
