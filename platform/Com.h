// COM initialisation and GUID creation.
#pragma once

#include <cstdint>

#include "platform/Export.h"

namespace platform {

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

// No apartments exist here; both always succeed and return 0.
QV_PLATFORM_API int32_t CoInitialize(void* reserved);
QV_PLATFORM_API void CoUninitialize();

// 16 random bytes from the kernel, stamped as a version-4 (random) UUID of the
// RFC 4122 variant. The bytes come from a per-thread supply filled by one
// kernel call for many GUIDs; a forked child refills its own, so it never
// repeats its parent's GUIDs. Returns 0 on success; on failure returns a negative value
// and leaves *guid untouched.
QV_PLATFORM_API int32_t CoCreateGuid(GUID* guid);

} // namespace platform
