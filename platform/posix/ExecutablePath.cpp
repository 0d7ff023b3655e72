/*
 * Finds the running program's path through the /proc/self/exe link and hands it out as
 * NUL-terminated UTF-16, or returns 0 on failure.
 */
#include "platform/ExecutablePath.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/Utf.h"

namespace platform {

uint32_t GetModuleFileName(char16_t* buffer, uint32_t capacity) {
  if (!buffer || capacity == 0) return 0;
  buffer[0] = 0;
  char* resolved = realpath("/proc/self/exe", nullptr);
  if (!resolved) return 0;
  const std::u16string path = Utf8ToUtf16(resolved);
  std::free(resolved);
  // The NUL needs a unit too: a path of 10 units takes a capacity of at least 11.
  if (path.size() >= capacity) return 0;
  path.copy(buffer, path.size());
  buffer[path.size()] = 0;
  return static_cast<uint32_t>(path.size());
}

} // namespace platform
