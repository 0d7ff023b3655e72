// The run command: loads the module as the log server does, replays records
// through its handler on worker threads and delivers its alerts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CConsole;

struct RunOptions {
  std::string modulePath;
  unsigned threads = 1;
  std::string alertsPath;   // empty: standard output
  std::string traceLogPath; // empty: no trace log
  bool bBinary = false;     // every input is one raw body
  std::vector<std::string> inputs; // "-" is standard input
};

inline constexpr unsigned kMaxThreads = 256;

// What a run did; the summary shows it.
struct RunCounts {
  uint64_t messages = 0;         // DoMessage calls that returned
  uint64_t alerts = 0;           // alerts delivered
  uint64_t connectFailures = 0;  // reported on the debugger channel
  uint64_t insertFailures = 0;   // reported on the debugger channel
  uint64_t refused = 0;          // DoMessage returned -1
  uint64_t threw = 0;            // DoMessage let an exception out
  uint64_t malformedPackets = 0; // packets that were not one alert
  uint64_t unsentPackets = 0;    // created but never handed back
  double seconds = 0;            // from the first message to the last
};

// The summary lines written at the end of a run.
std::string FormatSummary(const RunCounts& counts);

// Runs the whole command and returns the process's exit status: 0 when every
// record was handed to the module, 1 otherwise (unusable options or input, a
// module that does not load or registers no handler, a handler that threw).
// Named files are read through once before the module is loaded, so unusable
// input changes nothing in the database; standard input is checked as it
// streams and the run stops at its first unusable record.
int RunRecords(const RunOptions& options, CConsole& console);
