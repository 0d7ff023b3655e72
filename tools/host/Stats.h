// The --stats line: the counters of a running run on standard error every so
// many seconds, for runs too long to wait for the summary and for logs that a
// machine reads (one line, the same fields in the same order every time):
//   stats 12.0 s: messages 120000, stored 119000, spooled 500, replayed 0,
//   lost 500, failures 1000 (error 2002: 1000), 9500 rows/s
// Counters are taken while messages are in flight, so stored and lost may be
// off by the messages of that moment; the summary at the end is exact.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tools/host/Runner.h"

class CConsole;

// One line; rows/s is the rate of stored rows since the line before.
std::string FormatStats(const RunCounts& counts, double secondsSinceStart, double storedPerSecond);

class CStatsReporter {
public:
  // Every `intervalSeconds` (at least 1), writes the line of `snapshot()` to
  // the console, from a thread of its own.
  CStatsReporter(CConsole& console, unsigned intervalSeconds, std::function<RunCounts()> snapshot);
  ~CStatsReporter(); // stops the thread; no line is written after it returns
  CStatsReporter(const CStatsReporter&) = delete;
  CStatsReporter& operator=(const CStatsReporter&) = delete;

private:
  void Report(double seconds, uint64_t& storedBefore, double& secondsBefore);

  CConsole& m_console;
  const std::function<RunCounts()> m_snapshot;
  const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  std::mutex m_mutex;
  std::condition_variable m_stop;
  bool m_bStopping = false;
  std::thread m_thread;
};
