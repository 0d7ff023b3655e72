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

// On Windows the system's calls (an HRESULT: 0 or S_FALSE when the thread was
// already initialised); elsewhere no apartments exist and both do nothing and
// return 0.
QV_PLATFORM_API int32_t CoInitialize(void* reserved);
QV_PLATFORM_API void CoUninitialize();

// On Windows the system's GUID. Elsewhere 16 random bytes from the kernel,
// stamped as a version-4 (random) UUID of the RFC 4122 variant. The kernel's
// bytes are fetched in one fixed block for the process and each is handed out
// once; a forked child never hands out what its parent does. Returns 0 on
// success; when the kernel gives no random bytes (or guid is null) returns a
// negative value and leaves *guid untouched.
QV_PLATFORM_API int32_t CoCreateGuid(GUID* guid);

} // namespace platform
