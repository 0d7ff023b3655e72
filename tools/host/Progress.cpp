#include "tools/host/Progress.h"

#include <cstdio>

#include "tools/host/Console.h"
#include "tools/host/DebugMonitor.h"

namespace {

constexpr std::chrono::milliseconds REDRAW_INTERVAL{250};

} // namespace

// A total of 0 selects the form without share and ETA. For 50 of 200 messages in 10 s the line
// shows 25.0%, 5 messages/s and, for the 150 left, ETA 30.0 s.
std::string FormatProgress(uint64_t messages, uint64_t failures, uint64_t total, double seconds) {
  const double rate = seconds > 0 ? static_cast<double>(messages) / seconds : 0.0;
  char line[192];
  if (total == 0) {
    std::snprintf(line, sizeof line, "%llu messages, %llu failures, %.0f messages/s, %.1f s",
                  static_cast<unsigned long long>(messages), static_cast<unsigned long long>(failures), rate, seconds);
    return line;
  }
  const double share = 100.0 * static_cast<double>(messages) / static_cast<double>(total);
  // The subtraction is unsigned, so more messages than the total would otherwise wrap to a huge
  // remainder.
  const uint64_t left = total > messages ? total - messages : 0;
  char eta[32] = "ETA unknown";
  if (rate > 0) std::snprintf(eta, sizeof eta, "ETA %.1f s", static_cast<double>(left) / rate);
  std::snprintf(line, sizeof line, "%llu/%llu messages (%.1f%%), %llu failures, %.0f messages/s, %.1f s, %s",
                static_cast<unsigned long long>(messages), static_cast<unsigned long long>(total), share,
                static_cast<unsigned long long>(failures), rate, seconds, eta);
  return line;
}

CProgress::CProgress(CConsole& console, const std::atomic<uint64_t>& messages, const CDebugMonitor& monitor,
                     uint64_t total)
    : m_console(console), m_messages(messages), m_monitor(monitor), m_nTotal(total) {
  if (!m_console.HasStatusLine()) return;
  m_thread = std::thread([this] {
    std::unique_lock lock(m_mutex);
    while (!m_stop.wait_for(lock, REDRAW_INTERVAL, [this] { return m_bStopping; })) Draw();
  });
}

CProgress::~CProgress() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard lock(m_mutex);
    // Set under the mutex, so the change cannot fall between the thread's check of the flag and
    // its wait, where the notification would be missed.
    m_bStopping = true;
  }
  m_stop.notify_one();
  m_thread.join();
  m_console.EndStatus();
}

void CProgress::Draw() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  const uint64_t failures = m_monitor.ConnectFailures() + m_monitor.InsertFailures();
  m_console.Status(FormatProgress(m_messages.load(std::memory_order_relaxed), failures, m_nTotal, seconds));
}
