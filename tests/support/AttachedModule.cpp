/*
 * Loads the module, attaches it to the test server and takes the one handler it registers;
 * destruction detaches it before the library is released.
 */
#include "tests/support/AttachedModule.h"

#include <stdexcept>

namespace testsupport {

CAttachedModule::CAttachedModule(const std::string& path, CTestServer& server) : m_pLibrary(CModuleLibrary::Open(path)) {
  if (m_pLibrary->LoadModuleData(&server.serverObject) != 0) throw std::runtime_error(path + ": LoadModuleData failed");
  if (server.messageManager.m_registered.size() != 1) {
    // The destructor does not run when the constructor throws, so the module is unloaded here.
    m_pLibrary->UnLoadModuleData();
    throw std::runtime_error(path + " registered " + std::to_string(server.messageManager.m_registered.size()) +
                             " handlers, not one");
  }
  m_pHandler = server.messageManager.m_registered[0].second;
}

CAttachedModule::~CAttachedModule() { m_pLibrary->UnLoadModuleData(); }

} // namespace testsupport
