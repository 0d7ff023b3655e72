/*
 * Sends the NUL-terminated text to the debugger; the view goes unused.
 */
#include "platform/SystemDebugOutput.h"

#include "platform/win32/WindowsApi.h"

namespace platform {

void WriteToSystemDebugOutput(const char16_t* text, std::u16string_view) { ::OutputDebugStringW(AsWide(text)); }

} // namespace platform
