// The status line of a long run: messages so far, the database failures the
// module reported, rate and elapsed time, and when the number of records is
// known the share done and the time left; redrawn a few times a second on a
// thread of its own while the object lives. Does nothing when the console has
// no status line.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <string>

class CConsole;
class CDebugMonitor;

// One state of the line. `total` 0: the number of records is not known.
std::string FormatProgress(uint64_t messages, uint64_t failures, uint64_t total, double seconds);

class CProgress {
public:
  CProgress(CConsole& console, const std::atomic<uint64_t>& messages, const CDebugMonitor& monitor, uint64_t total);
  ~CProgress(); // stops the thread and clears the line
  CProgress(const CProgress&) = delete;
  CProgress& operator=(const CProgress&) = delete;

private:
  void Draw();

  CConsole& m_console;
  const std::atomic<uint64_t>& m_messages;
  const CDebugMonitor& m_monitor;
  const uint64_t m_nTotal;
  const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  std::mutex m_mutex;
  std::condition_variable m_stop;
  bool m_bStopping = false;
  std::thread m_thread;
};
