// The built module loaded from its file with the reference host's loader and
// attached to a test server: LoadModuleData has registered its handler.
#pragma once

#include <memory>
#include <string>

#include "host/HostApi.h"
#include "tests/support/TestHost.h"
#include "tools/host/ModuleLibrary.h"

namespace testsupport {

class CAttachedModule {
public:
  // Loads `path` (the module reads its settings file as it attaches) and calls
  // LoadModuleData with `server`, which must outlive this object. Throws
  // std::runtime_error when the library does not load or registers anything
  // but one handler.
  CAttachedModule(const std::string& path, CTestServer& server);
  // UnLoadModuleData, then the library is unloaded.
  ~CAttachedModule();
  CAttachedModule(const CAttachedModule&) = delete;
  CAttachedModule& operator=(const CAttachedModule&) = delete;

  CClientCommand& Handler() const { return *m_pHandler; }

private:
  std::unique_ptr<CModuleLibrary> m_pLibrary;
  CClientCommand* m_pHandler = nullptr;
};

} // namespace testsupport
