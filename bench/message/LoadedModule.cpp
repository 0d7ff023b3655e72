/*
 * Brings the module up against a set of host objects and takes it down in reverse. Loading
 * registers the module's handlers with the host's message manager, from which the constructor
 * fetches the one the benchmark calls.
 */
#include "bench/message/LoadedModule.h"

#include <stdexcept>

#include "host/ChangeRecords.h"

namespace bench {
namespace {

#if defined(_WIN32)
constexpr char NULL_DEVICE[] = "NUL";
#else
constexpr char NULL_DEVICE[] = "/dev/null";
#endif

} // namespace

CLoadedModule::CLoadedModule(const std::string& strModulePath)
    : m_pAlertSink(std::fopen(NULL_DEVICE, "w")),
      m_alertWriter(m_pAlertSink.get()),
      m_monitor(m_console, nullptr),
      m_server(m_alertWriter, m_console) {
  if (!m_pAlertSink) throw std::runtime_error(std::string("cannot open ") + NULL_DEVICE + " for the alerts");
  try {
    m_pModule = CModuleLibrary::Open(strModulePath);
  } catch (const CModuleError& error) {
    throw std::runtime_error(error.what());
  }
  m_pModule->LoadModuleData(&m_server.serverObject);
  m_pHandler = m_server.messageManager.HandlerFor(CHANGE_LOG_COMMAND);
  if (m_pHandler == nullptr) {
    // A constructor that throws gets no destructor call, so the attach is undone here.
    m_pModule->UnLoadModuleData();
    throw std::runtime_error("the module registered no handler for command 4126");
  }
}

CLoadedModule::~CLoadedModule() {
  // The module detaches while its library and the host objects still exist.
  m_pModule->UnLoadModuleData();
  m_alertWriter.Finish();
  m_pModule.reset();
}

} // namespace bench
