/*
 * Prints the counters of a run at a fixed interval from a background thread. The thread sleeps on
 * m_stop until its next due time; each time-out leads to Report, which takes one snapshot, works
 * out the rate since the line before and hands the text to the console. The previous total and
 * time live in the thread's own lambda, so they need no lock.
 */
#include "tools/host/Stats.h"

#include <cstdio>

#include "tools/host/Console.h"
#include "tools/host/DebugMonitor.h"

std::string FormatStats(const RunCounts& counts, double secondsSinceStart, double storedPerSecond) {
  char head[320];
  std::snprintf(head, sizeof head,
                "stats %.1f s: messages %llu, stored %llu, spooled %llu, replayed %llu, lost %llu, failures %llu",
                secondsSinceStart, static_cast<unsigned long long>(counts.messages),
                static_cast<unsigned long long>(counts.Stored()), static_cast<unsigned long long>(counts.spooled),
                static_cast<unsigned long long>(counts.replayed), static_cast<unsigned long long>(counts.Lost()),
                static_cast<unsigned long long>(counts.connectFailures + counts.insertFailures));
  std::string line = head;
  std::string reasons;
  for (const auto& [errorNumber, failures] : counts.failureReasons) {
    reasons += (reasons.empty() ? "" : ", ") +
               (errorNumber == CDebugMonitor::NO_ERROR_NUMBER ? std::string("no error number") : "error " + std::to_string(errorNumber)) + ": " +
               std::to_string(failures);
  }
  if (!reasons.empty()) line += " (" + reasons + ")";
  char rate[64];
  std::snprintf(rate, sizeof rate, ", %.0f rows/s", storedPerSecond);
  return line + rate;
}

CStatsReporter::CStatsReporter(CConsole& console, unsigned intervalSeconds, std::function<RunCounts()> snapshot)
    : m_console(console), m_snapshot(std::move(snapshot)) {
  // An interval of 0 is raised to 1, since otherwise the due time would not advance and the loop
  // would print without pause.
  const std::chrono::seconds interval(intervalSeconds < 1 ? 1 : intervalSeconds);
  m_thread = std::thread([this, interval] {
    uint64_t storedBefore = 0;
    double secondsBefore = 0;
    // The wait gives the lock up, but Report runs with it held, so the destructor cannot set
    // m_bStopping until a line in progress is done.
    std::unique_lock lock(m_mutex);
    // Each line at its own multiple of the interval, so that slow lines do not
    // make the clock drift.
    for (auto next = m_start + interval; !m_stop.wait_until(lock, next, [this] { return m_bStopping; });
         next += interval) {
      Report(std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count(), storedBefore,
             secondsBefore);
    }
  });
}

CStatsReporter::~CStatsReporter() {
  {
    std::lock_guard lock(m_mutex);
    m_bStopping = true;
  }
  m_stop.notify_one();
  m_thread.join();
}

void CStatsReporter::Report(double seconds, uint64_t& storedBefore, double& secondsBefore) {
  const RunCounts counts = m_snapshot();
  const uint64_t stored = counts.Stored();
  const double interval = seconds - secondsBefore;
  // With 1000 rows stored at 10.0 s and 3000 at 12.0 s the rate is 2000 / 2.0 = 1000. The total is
  // unsigned, so one that fell would wrap round to a huge difference; it gives 0 instead.
  const double rate = interval > 0 && stored >= storedBefore ? static_cast<double>(stored - storedBefore) / interval : 0.0;
  storedBefore = stored;
  secondsBefore = seconds;
  m_console.Line(FormatStats(counts, seconds, rate));
}
