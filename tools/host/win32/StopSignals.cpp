#include "tools/host/StopSignals.h"

#include "platform/win32/WindowsApi.h"

namespace {

// The console's handler runs on a thread of the system's; one object at a
// time receives its requests.
std::atomic<CStopSignals*> g_pActive{nullptr};

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  CStopSignals* pSignals = g_pActive.load(std::memory_order_acquire);
  if (!pSignals) return FALSE;
  pSignals->RequestStop();
  return TRUE;
}

} // namespace

CStopSignals::CStopSignals() {
  g_pActive.store(this, std::memory_order_release);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

CStopSignals::~CStopSignals() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_bEnding = true;
  }
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  g_pActive.store(nullptr, std::memory_order_release);
}
