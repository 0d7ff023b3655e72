// Keeping a loaded library in memory while a thread of its own runs in it.
//
// A thread a library starts must not run on in code that the host unloads:
// the thread pins the library while it runs, and the pin is released only
// after the thread was joined. A host that unloads the library without first
// stopping it then leaves the library loaded (and the thread running) instead
// of pulling the code out from under the thread.
#pragma once

#include "platform/Export.h"

namespace platform {

class QV_PLATFORM_API CModulePin {
public:
  CModulePin() = default;
  ~CModulePin();
  CModulePin(const CModulePin&) = delete;
  CModulePin& operator=(const CModulePin&) = delete;

  // Pins the library holding `addressInLibrary` (a function of it). False
  // when it cannot be found; a pin already held stays.
  bool Pin(const void* addressInLibrary);
  // Releases the pin; nothing happens without one. The caller must not return
  // into the library afterwards if that was the last reference.
  void Release();

private:
  void* m_pHandle = nullptr;
};

} // namespace platform
