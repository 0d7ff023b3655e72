// The run command: loads the module as the log server does, replays records
// through its handler on worker threads and delivers its alerts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CConsole;

struct RunOptions {
  std::string modulePath;
  unsigned threads = 1;
  std::string alertsPath;   // empty: standard output
  std::string traceLogPath; // empty: no trace log
  bool bBinary = false;     // every input is one raw body
  unsigned drainSeconds = 60; // the longest wait for the module's spool to empty before unloading
  std::vector<std::string> inputs; // "-" is standard input
  unsigned statsSeconds = 0;        // a line of counters every so many seconds; 0: none
  std::string summaryJsonPath;      // the final summary as JSON; empty: none
};

inline constexpr unsigned MAX_THREADS = 256;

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
  uint64_t spooled = 0;          // failed rows the module's spool took
  uint64_t replayed = 0;         // rows the spool inserted, of this run or an earlier one
  uint64_t replayHeld = 0;       // spooled rows the table already held (their commit's answer was lost)
  uint64_t replayRefused = 0;    // spooled rows the database refused when they were stored
  uint64_t damaged = 0;          // spooled rows lost to damage in the journal
  uint64_t tornEnds = 0;         // torn ends of journal files skipped (rows never reported as kept)
  uint64_t waiting = 0;          // rows still in the spool when the module was unloaded
  uint64_t waitingBehindSettingError = 0; // of them, rows spooled after a setting error (the exit status counts them)
  double seconds = 0;            // from the first message to the last
  std::map<int32_t, uint64_t> failureReasons; // error number (-1: none given) -> failures
  bool inputComplete = true;   // every record was read and handed over (no bad input, no stop)
  bool alertsWritten = true;   // every alert line reached its output
  bool traceLogWritten = true; // every line reached --trace-log

  // Rows stored at once; rows neither stored nor kept, or lost from the spool
  // (the exit status counts them).
  uint64_t Stored() const;
  uint64_t Lost() const;
};

// The summary lines written at the end of a run.
std::string FormatSummary(const RunCounts& counts);

// Runs the whole command and returns the process's exit status: 0 when every
// record was handed to the module and no log was lost (neither stored nor
// spooled), 1 otherwise (unusable options or input, a module that does not
// load or registers no handler, a handler that threw, a lost log, rows left
// waiting in the spool behind a setting error, a stop asked for by SIGINT or
// SIGTERM). With the module's spool on, the run waits
// up to drainSeconds for it to empty before it unloads the module. SIGINT and
// SIGTERM stop handing records to the module; the module is then unloaded and
// the summary written as after any run.
// Named files are read through once before the module is loaded, so unusable
// input changes nothing in the database; standard input is checked as it
// streams and the run stops at its first unusable record.
int RunRecords(const RunOptions& options, CConsole& console);
