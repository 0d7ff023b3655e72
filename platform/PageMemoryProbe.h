// For tests: whether a page is still the process's, to see that a block given
// back to the system left it. Another thread may map the page again at any
// time, so this means something only while nothing else takes pages.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include "platform/win32/WindowsApi.h"
#else
#include <cstdio>
#endif

namespace platform {

// Whether the page holding `address` belongs to the process.
inline bool IsMapped(const void* address) {
#if defined(_WIN32)
  MEMORY_BASIC_INFORMATION region{};
  return VirtualQuery(address, &region, sizeof region) != 0 && region.State == MEM_COMMIT;
#else
  // Read from the kernel's list of the process's mappings rather than asked
  // of a system call on the address, which memcheck reports as a call on
  // unaddressable bytes. A list that cannot be read says "mapped", so a test
  // that expects a page gone fails instead of passing.
  std::FILE* const maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return true;
  const auto at = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address));
  bool mapped = false;
  char line[4096];
  while (!mapped && std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long long start = 0;
    unsigned long long end = 0;
    mapped = std::sscanf(line, "%llx-%llx", &start, &end) == 2 && start <= at && at < end;
  }
  std::fclose(maps);
  return mapped;
#endif
}

} // namespace platform
