// Runs one form of the message-path benchmark on N threads and times every
// row: each thread sets itself up (its own connection), stores a few warm-up
// rows untimed, waits for the others, then stores its share of the rows.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace bench {

// Stores row `nRow`; throws on failure.
using RowWriter = std::function<void(size_t nRow)>;
// Called once on each worker thread, before any row: returns that thread's writer.
using WriterFactory = std::function<RowWriter(unsigned nThread)>;

struct FormTiming {
  double m_dSeconds = 0;           // from the common start to the last row stored
  size_t m_nRows = 0;              // timed rows
  std::vector<double> m_latencies; // seconds per timed row, every thread's
};

// Rows 0 .. nRows - 1 are timed, split evenly over the threads; thread t's
// warm-up rows are nRows + t * nWarmup .. nRows + (t + 1) * nWarmup - 1.
// Rethrows the first failure of any thread after all have stopped.
FormTiming RunForm(unsigned nThreads, size_t nRows, size_t nWarmup, const WriterFactory& makeWriter);

// The q-quantile (0..1) of `values`, by nearest rank; 0 when empty.
double Quantile(std::vector<double> values, double q);

} // namespace bench
