// For tests: whether a page is still the process's, to see that a block given
// back to the system left it. Another thread may map the page again at any
// time, so this means something only while nothing else takes pages.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include "platform/win32/WindowsApi.h"
#else
#include <sys/mman.h>
#endif

namespace platform {

// Whether the page holding `address` belongs to the process.
inline bool IsMapped(const void* address) {
#if defined(_WIN32)
  MEMORY_BASIC_INFORMATION region{};
  return VirtualQuery(address, &region, sizeof region) != 0 && region.State == MEM_COMMIT;
#else
  // msync fails with ENOMEM on a range that is not mapped.
  constexpr uintptr_t PAGE = 4096;
  void* const page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) & ~(PAGE - 1));
  return msync(page, PAGE, MS_ASYNC) == 0;
#endif
}

} // namespace platform
