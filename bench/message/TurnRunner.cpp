#include "bench/message/TurnRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace bench {
namespace {

// A reusable meeting point of a fixed number of threads. A mutex and a
// condition variable rather than std::barrier: the MinGW run-time's atomic
// waits, which std::barrier uses, lose wake-ups under Wine.
class CMeeting {
public:
  explicit CMeeting(size_t nThreads) : m_nThreads(nThreads) {}

  // Returns once all m_nThreads threads have arrived in this round.
  void ArriveAndWait() {
    std::unique_lock lock(m_mutex);
    const uint64_t nRound = m_nRound;
    if (++m_nArrived == m_nThreads) {
      m_nArrived = 0;
      ++m_nRound;
      m_allArrived.notify_all();
      return;
    }
    m_allArrived.wait(lock, [&] { return m_nRound != nRound; });
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_allArrived;
  const size_t m_nThreads;
  size_t m_nArrived = 0; // guarded by m_mutex
  uint64_t m_nRound = 0; // guarded by m_mutex
};

} // namespace

std::vector<TurnTiming> RunTurns(unsigned nThreads, const std::vector<unsigned>& turnForms, size_t nRowsPerTurn,
                                 size_t nWarmup, const std::vector<WriterFactory>& factories) {
  using Clock = std::chrono::steady_clock;
  const size_t nTurns = turnForms.size();
  const size_t nFirstWarmupRow = nTurns * nRowsPerTurn;
  // The workers and this thread meet before and after every turn; this thread
  // reads the clock between the meetings, so a turn's time runs from its
  // common start to the end of its slowest thread.
  CMeeting meeting(static_cast<size_t>(nThreads) + 1);
  std::vector<std::vector<std::vector<double>>> latencies(nThreads, std::vector<std::vector<double>>(nTurns));
  std::vector<std::vector<double>> cpuSeconds(nThreads, std::vector<double>(nTurns));
  std::vector<std::exception_ptr> failures(nThreads);
  std::vector<std::thread> threads;
  threads.reserve(nThreads);
  for (unsigned nThread = 0; nThread < nThreads; ++nThread) {
    threads.emplace_back([&, nThread] {
      std::vector<RowWriter> writers;
      try {
        for (unsigned f = 0; f < factories.size(); ++f) {
          writers.push_back(factories[f](nThread));
          const size_t nWarmupBase = nFirstWarmupRow + (f * nThreads + nThread) * nWarmup;
          for (size_t i = 0; i < nWarmup; ++i) writers.back()(nWarmupBase + i);
        }
      } catch (...) {
        failures[nThread] = std::current_exception();
      }
      // A thread that failed keeps meeting the others, storing nothing.
      for (size_t nTurn = 0; nTurn < nTurns; ++nTurn) {
        meeting.ArriveAndWait();
        if (!failures[nThread]) {
          const size_t nBase = nTurn * nRowsPerTurn;
          const size_t nFirst = nBase + nRowsPerTurn * nThread / nThreads;
          const size_t nEnd = nBase + nRowsPerTurn * (nThread + 1) / nThreads;
          std::vector<double>& turnLatencies = latencies[nThread][nTurn];
          turnLatencies.reserve(nEnd - nFirst);
          const double dCpuBefore = ThreadCpuSeconds();
          try {
            const RowWriter& writeRow = writers[turnForms[nTurn]];
            for (size_t nRow = nFirst; nRow < nEnd; ++nRow) {
              const auto before = Clock::now();
              writeRow(nRow);
              turnLatencies.push_back(std::chrono::duration<double>(Clock::now() - before).count());
            }
          } catch (...) {
            failures[nThread] = std::current_exception();
          }
          cpuSeconds[nThread][nTurn] = ThreadCpuSeconds() - dCpuBefore;
        }
        meeting.ArriveAndWait();
      }
    });
  }

  std::vector<TurnTiming> timings(nTurns);
  for (size_t nTurn = 0; nTurn < nTurns; ++nTurn) {
    meeting.ArriveAndWait();
    const auto began = Clock::now();
    meeting.ArriveAndWait();
    const auto ended = Clock::now();
    timings[nTurn].m_nForm = turnForms[nTurn];
    timings[nTurn].m_dSeconds = std::chrono::duration<double>(ended - began).count();
    timings[nTurn].m_nRows = nRowsPerTurn;
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  for (size_t nTurn = 0; nTurn < nTurns; ++nTurn) {
    for (unsigned nThread = 0; nThread < nThreads; ++nThread) {
      const std::vector<double>& perThread = latencies[nThread][nTurn];
      timings[nTurn].m_latencies.insert(timings[nTurn].m_latencies.end(), perThread.begin(), perThread.end());
      timings[nTurn].m_dCpuSeconds += cpuSeconds[nThread][nTurn];
    }
  }
  return timings;
}

// Windows counts thread time in clock ticks, so there a turn's figure is coarse
// and only sums over many turns mean much.
double ThreadCpuSeconds() {
#if defined(_WIN32)
  FILETIME creation, exit, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& time) {
    return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  };
  // FILETIME counts units of 100 ns, so 156250 of them make 0.015625 s.
  return (ticks(kernel) + ticks(user)) * 1e-7;
#else
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  // For 10 values and q = 0.95 the rank is ceil(9.5) = 10, hence index 9. Rank 0, from q = 0, is
  // taken as the smallest value.
  const size_t nRank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
  const size_t nIndex = nRank == 0 ? 0 : std::min(nRank, values.size()) - 1;
  // Puts just the wanted value in its sorted place, which is cheaper than a full sort; it reorders
  // only this function's copy.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(nIndex), values.end());
  return values[nIndex];
}

} // namespace bench
