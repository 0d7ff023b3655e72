/*
 * Workers prepare in parallel, meet the caller at a barrier, then time their own rows. Each writes
 * only its own slot of the latency and failure vectors, which therefore need no lock; the caller
 * reads them after joining every thread.
 */
#include "bench/message/FormRunner.h"

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

namespace bench {

FormTiming RunForm(unsigned nThreads, size_t nRows, size_t nWarmup, const WriterFactory& makeWriter) {
  using Clock = std::chrono::steady_clock;
  // The extra place is for the calling thread, which starts its clock as the workers are released.
  std::barrier start(static_cast<std::ptrdiff_t>(nThreads) + 1);
  std::vector<std::vector<double>> latencies(nThreads);
  std::vector<std::exception_ptr> failures(nThreads);
  std::vector<std::thread> threads;
  threads.reserve(nThreads);
  for (unsigned nThread = 0; nThread < nThreads; ++nThread) {
    threads.emplace_back([&, nThread] {
      RowWriter writeRow;
      try {
        writeRow = makeWriter(nThread);
        for (size_t i = 0; i < nWarmup; ++i) writeRow(nRows + nThread * nWarmup + i);
      } catch (...) {
        failures[nThread] = std::current_exception();
      }
      // A worker whose setup failed must still arrive, or the others and the caller would wait
      // forever.
      start.arrive_and_wait();
      if (failures[nThread]) return;
      // Neighbouring shares meet without gap or overlap: 10 rows on 4 threads give 0-1, 2-4, 5-6
      // and 7-9.
      const size_t nFirst = nRows * nThread / nThreads;
      const size_t nEnd = nRows * (nThread + 1) / nThreads;
      latencies[nThread].reserve(nEnd - nFirst);
      try {
        for (size_t nRow = nFirst; nRow < nEnd; ++nRow) {
          const auto before = Clock::now();
          writeRow(nRow);
          latencies[nThread].push_back(std::chrono::duration<double>(Clock::now() - before).count());
        }
      } catch (...) {
        failures[nThread] = std::current_exception();
      }
    });
  }
  start.arrive_and_wait();
  const auto began = Clock::now();
  for (std::thread& thread : threads) thread.join();
  const auto ended = Clock::now();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }

  FormTiming timing;
  timing.m_dSeconds = std::chrono::duration<double>(ended - began).count();
  timing.m_nRows = nRows;
  for (const std::vector<double>& perThread : latencies)
    timing.m_latencies.insert(timing.m_latencies.end(), perThread.begin(), perThread.end());
  return timing;
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  // Ranks count from 1: for 4 values q = 0.5 gives rank 2, index 1. For q = 0 the rank is 0 and
  // the smallest value is taken.
  const size_t nRank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
  const size_t nIndex = nRank == 0 ? 0 : std::min(nRank, values.size()) - 1;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(nIndex), values.end());
  return values[nIndex];
}

} // namespace bench
