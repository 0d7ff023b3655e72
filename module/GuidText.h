// The log's Id: a GUID as 36 upper-case hexadecimal characters in the grouping
// 8-4-4-4-12, without braces.
#pragma once

#include "platform/Com.h"

inline constexpr int GUID_TEXT_LENGTH = 36;

// Writes the text and a terminating zero into `out` (at least 37 units): the
// first 32-bit part, the second and third 16-bit parts, then the eight final
// bytes in storage order, with a hyphen after the second of them.
void GuidToText(const platform::GUID& guid, char16_t* out);
