#include "platform/ExecutablePath.h"

#include "platform/win32/WindowsApi.h"

namespace platform {

uint32_t GetModuleFileName(char16_t* buffer, uint32_t capacity) {
  if (!buffer || capacity == 0) return 0;
  buffer[0] = 0;
  SetLastError(ERROR_SUCCESS);
  const DWORD length = ::GetModuleFileNameW(GetModuleHandleW(nullptr), AsWide(buffer), capacity);
  // A path that does not fit comes back cut to the capacity (and, on older
  // systems, without its NUL): nothing of it is usable.
  if (length == 0 || length >= capacity || GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buffer[0] = 0;
    return 0;
  }
  return length;
}

} // namespace platform
