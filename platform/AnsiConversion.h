// Conversion to the ANSI code page (WideCharToMultiByte with CP_ACP).
//
// Stops at the first NUL unit. On Windows the system's conversion to the
// thread's ANSI code page (a character it has no byte for becomes its default
// character); when the conversion fails it throws std::system_error with the
// system's error code. Elsewhere ASCII units pass through, every other unit
// becomes '?', and nothing is thrown (apart from allocation failure).
#pragma once

#include <string>
#include <string_view>

#include "platform/Export.h"

namespace platform {

QV_PLATFORM_API std::string WideToAnsi(std::u16string_view text);

} // namespace platform
