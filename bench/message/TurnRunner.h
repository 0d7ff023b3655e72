// Runs several forms of the message path in turns on N threads, so that every
// form meets the same state of the machine and the server: each thread holds
// a writer of every form (its own connections), stores a few untimed warm-up
// rows in each, and then all threads store one turn of rows of one form at a
// time, the next turn starting when every thread has finished the last one.
// A shared machine's bursts of load, the server's background flushing and the
// table's growth then fall on neighbouring turns alike, where runs of one form
// after another would each catch a different share of them.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace bench {

// Stores row `nRow`; throws on failure.
using RowWriter = std::function<void(size_t nRow)>;
// Called once on each worker thread, before any row: returns that thread's writer.
using WriterFactory = std::function<RowWriter(unsigned nThread)>;

struct TurnTiming {
  unsigned m_nForm = 0;            // index into the factories
  double m_dSeconds = 0;           // from the turn's common start to its last row
  size_t m_nRows = 0;              // rows of the turn, all threads together
  std::vector<double> m_latencies; // seconds per row, every thread's
  double m_dCpuSeconds = 0;        // the worker threads' own CPU time in the turn, all together
};

// Runs turn k with form turnForms[k], nRowsPerTurn rows split evenly over the
// threads. Turn k stores rows k * nRowsPerTurn .. (k + 1) * nRowsPerTurn - 1;
// thread t's warm-up rows of form f follow all turns' rows, at
// turnForms.size() * nRowsPerTurn + (f * nThreads + t) * nWarmup. Rethrows the
// first failure of any thread after all have stopped.
std::vector<TurnTiming> RunTurns(unsigned nThreads, const std::vector<unsigned>& turnForms, size_t nRowsPerTurn,
                                 size_t nWarmup, const std::vector<WriterFactory>& factories);

// The calling thread's CPU time so far, in seconds.
double ThreadCpuSeconds();

// The q-quantile (0..1) of `values`, by nearest rank; 0 when empty.
double Quantile(std::vector<double> values, double q);

} // namespace bench
