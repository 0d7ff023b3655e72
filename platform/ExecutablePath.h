// The full path of the process's main executable (GetModuleFileNameW(NULL)).
#pragma once

#include <cstdint>

#include "platform/Export.h"

namespace platform {

// The system's path separator.
#if defined(_WIN32)
inline constexpr char16_t PATH_SEPARATOR = u'\\';
#else
inline constexpr char16_t PATH_SEPARATOR = u'/';
#endif

// Writes the resolved path, NUL-terminated, into `buffer` of `capacity` units and
// returns its length. When the path does not fit, nothing usable is written:
// the result is 0 and buffer[0] is 0 (when capacity > 0).
QV_PLATFORM_API uint32_t GetModuleFileName(char16_t* buffer, uint32_t capacity);

} // namespace platform
