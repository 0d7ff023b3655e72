#include "platform/ModulePin.h"

#include <dlfcn.h>

namespace platform {

CModulePin::~CModulePin() { Release(); }

bool CModulePin::Pin(const void* addressInLibrary) {
  if (m_pHandle) return true;
  Dl_info info{};
  if (dladdr(addressInLibrary, &info) == 0 || !info.dli_fname) return false;
  // RTLD_NOLOAD: only a reference more to the library already loaded.
  m_pHandle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  return m_pHandle != nullptr;
}

void CModulePin::Release() {
  if (!m_pHandle) return;
  dlclose(m_pHandle);
  m_pHandle = nullptr;
}

} // namespace platform
