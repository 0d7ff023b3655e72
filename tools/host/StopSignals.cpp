/*
 * Carries stop requests and wake-ups to a waiting run, and guards the hang-up action with a mutex
 * of its own, so that a slow action does not hold up a stop.
 */
#include "tools/host/StopSignals.h"

void CStopSignals::RequestStop() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bEnding) return;
  m_bStopped.store(true, std::memory_order_release);
  m_changed.notify_all();
}

// `done` runs with m_mutex held, so it must not call Wake or RequestStop.
bool CStopSignals::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&] { return Stopped() || done(); });
}

void CStopSignals::Wake() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_changed.notify_all();
}

void CStopSignals::SetHangUpAction(std::function<void()> action) {
  const std::lock_guard<std::mutex> lock(m_hangUpMutex);
  m_hangUpAction = std::move(action);
}

void CStopSignals::HangUp() {
  const std::lock_guard<std::mutex> lock(m_hangUpMutex);
  if (m_hangUpAction) m_hangUpAction();
}
