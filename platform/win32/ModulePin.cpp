#include "platform/ModulePin.h"

#include "platform/win32/WindowsApi.h"

namespace platform {

CModulePin::~CModulePin() { Release(); }

bool CModulePin::Pin(const void* addressInLibrary) {
  if (m_pHandle) return true;
  // Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT the call counts one
  // reference more to the library, as a LoadLibrary of it would.
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(addressInLibrary), &module)) {
    return false;
  }
  m_pHandle = module;
  return true;
}

void CModulePin::Release() {
  if (!m_pHandle) return;
  FreeLibrary(static_cast<HMODULE>(m_pHandle));
  m_pHandle = nullptr;
}

} // namespace platform
