// The module loaded from its file and attached to the reference host's own
// objects, exactly as quarvelin-host runs it: the host's loader, server
// object, message manager, packet factory, connect manager (alerts written to
// the null device) and debugger-channel monitor, which counts database failures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/HostApi.h"
#include "tools/host/AlertWriter.h"
#include "tools/host/Console.h"
#include "tools/host/DebugMonitor.h"
#include "tools/host/HostObjects.h"
#include "tools/host/ModuleLibrary.h"

namespace bench {

class CLoadedModule {
public:
  // Loads the module (it reads its settings as it attaches), calls
  // LoadModuleData and takes the handler registered for command 4126.
  // Throws std::runtime_error when any of that fails.
  explicit CLoadedModule(const std::string& strModulePath);
  // UnLoadModuleData, then the library is unloaded.
  ~CLoadedModule();
  CLoadedModule(const CLoadedModule&) = delete;
  CLoadedModule& operator=(const CLoadedModule&) = delete;

  CClientCommand& Handler() { return *m_pHandler; }
  // Where the connect manager delivers the alerts (the null device).
  CAlertWriter& AlertWriter() { return m_alertWriter; }
  uint64_t DatabaseFailures() const { return m_monitor.ConnectFailures() + m_monitor.InsertFailures(); }
  uint64_t AlertsDelivered() const { return m_server.connectManager.Delivered(); }

private:
  struct CFileCloser {
    void operator()(std::FILE* pFile) const { std::fclose(pFile); }
  };

  std::unique_ptr<std::FILE, CFileCloser> m_pAlertSink;
  CConsole m_console{false};
  CAlertWriter m_alertWriter;
  CDebugMonitor m_monitor;
  CHostServer m_server;
  std::unique_ptr<CModuleLibrary> m_pModule;
  CClientCommand* m_pHandler = nullptr;
};

} // namespace bench
