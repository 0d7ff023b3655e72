// The system's own debugger output, where a text goes when no sink is
// installed. Internal to the platform library.
#pragma once

#include <string_view>

namespace platform {

// `text` is NUL-terminated and `view` is the same text without its NUL.
void WriteToSystemDebugOutput(const char16_t* text, std::u16string_view view);

} // namespace platform
