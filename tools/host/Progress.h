// The status line of a long run: messages so far, rate and elapsed time,
// redrawn a few times a second on a thread of its own while the object lives.
// Does nothing when the console has no status line.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CConsole;

class CProgress {
public:
  CProgress(CConsole& console, const std::atomic<uint64_t>& messages);
  ~CProgress(); // stops the thread and clears the line
  CProgress(const CProgress&) = delete;
  CProgress& operator=(const CProgress&) = delete;

private:
  void Draw();

  CConsole& m_console;
  const std::atomic<uint64_t>& m_messages;
  const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  std::mutex m_mutex;
  std::condition_variable m_stop;
  bool m_bStopping = false;
  std::thread m_thread;
};
