// Conversion to the ANSI code page (WideCharToMultiByte with CP_ACP).
//
// ASCII units pass through; every other unit becomes '?'. Never throws (apart
// from allocation failure). Stops at the first NUL unit.
#pragma once

#include <string>
#include <string_view>

#include "platform/Export.h"

namespace platform {

QV_PLATFORM_API std::string WideToAnsi(std::u16string_view text);

} // namespace platform
