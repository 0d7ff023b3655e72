/*
 * Forwards COM start-up, shutdown and GUID creation to the system, copying between two GUID types
 * of equal size.
 */
#include "platform/Com.h"

#include <cstring>

#include "platform/win32/WindowsApi.h"
#include <objbase.h>

namespace platform {

static_assert(sizeof(::GUID) == sizeof(GUID));

int32_t CoInitialize(void* reserved) { return ::CoInitialize(reserved); }

void CoUninitialize() { ::CoUninitialize(); }

int32_t CoCreateGuid(GUID* guid) {
  if (!guid) return E_POINTER;
  ::GUID made;
  const HRESULT result = ::CoCreateGuid(&made);
  if (FAILED(result)) return result;
  // Reached only on success, so a failed call leaves the caller's GUID untouched.
  std::memcpy(guid, &made, sizeof made);
  return 0;
}

} // namespace platform
