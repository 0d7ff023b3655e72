#include "platform/SystemDebugOutput.h"

#include <cstdio>
#include <string>

#include "platform/Utf.h"

namespace platform {

// There is no debugger channel: one line of UTF-8 on standard error.
void WriteToSystemDebugOutput(const char16_t*, std::u16string_view view) {
  std::string line = Utf16ToUtf8(view);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace platform
