/*
 * Sets the stop flag and wakes waiters under one mutex, so a waiter between its test and its sleep
 * cannot miss either.
 */
#include "tools/host/StopSignals.h"

void CStopSignals::RequestStop() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bEnding) return;
  m_bStopped.store(true, std::memory_order_release);
  m_changed.notify_all();
}

bool CStopSignals::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // `done` runs with m_mutex held, so it must not call Wake or RequestStop.
  return m_changed.wait_for(lock, timeout, [&] { return Stopped() || done(); });
}

void CStopSignals::Wake() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_changed.notify_all();
}
