#include "tools/host/Progress.h"

#include <cstdio>

#include "tools/host/Console.h"

namespace {

constexpr std::chrono::milliseconds kRedrawInterval{250};

} // namespace

CProgress::CProgress(CConsole& console, const std::atomic<uint64_t>& messages)
    : m_console(console), m_messages(messages) {
  if (!m_console.HasStatusLine()) return;
  m_thread = std::thread([this] {
    std::unique_lock lock(m_mutex);
    while (!m_stop.wait_for(lock, kRedrawInterval, [this] { return m_bStopping; })) Draw();
  });
}

CProgress::~CProgress() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard lock(m_mutex);
    m_bStopping = true;
  }
  m_stop.notify_one();
  m_thread.join();
  m_console.EndStatus();
}

void CProgress::Draw() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  const auto messages = static_cast<unsigned long long>(m_messages.load(std::memory_order_relaxed));
  char line[128];
  std::snprintf(line, sizeof line, "%llu messages, %.0f messages/s, %.1f s", messages,
                seconds > 0 ? static_cast<double>(messages) / seconds : 0.0, seconds);
  m_console.Status(line);
}
