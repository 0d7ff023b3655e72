#include "tools/host/StopSignals.h"

#include <pthread.h>
#include <signal.h>

namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

} // namespace

CStopSignals::CStopSignals() {
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  m_thread = std::thread([this] { Listen(); });
}

CStopSignals::~CStopSignals() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_bEnding = true;
  }
  pthread_kill(m_thread.native_handle(), SIGTERM);
  m_thread.join();
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void CStopSignals::Listen() {
  const sigset_t set = StopSet();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bEnding) return;
    m_bStopped.store(true, std::memory_order_release);
    m_changed.notify_all();
  }
}

bool CStopSignals::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&] { return Stopped() || done(); });
}

void CStopSignals::Wake() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_changed.notify_all();
}
