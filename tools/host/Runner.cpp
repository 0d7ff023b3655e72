/*
 * Runs records from the inputs through the loaded module and reports what became of them. Named
 * files are first read through once as a check; then a feeder thread reads all inputs into batches
 * on a queue, and worker threads pass each body to the module's handler. Workers share atomic
 * counters, while the debug monitor and the server objects supply the other counts. Order matters:
 * workers end before the spool is drained, draining comes before the module unloads, and the final
 * counts follow. They decide the summary, the optional JSON file and the exit status.
 */
#include "tools/host/Runner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "host/ChangeRecords.h"
#include "module/operator/Operator.h"
#include "saclient/SAConnection.h"
#include "tools/host/AlertWriter.h"
#include "tools/host/BatchQueue.h"
#include "tools/host/Console.h"
#include "tools/host/DebugMonitor.h"
#include "tools/host/HostObjects.h"
#include "tools/host/ModuleLibrary.h"
#include "tools/host/Progress.h"
#include "tools/host/RecordReader.h"
#include "tools/host/ReopenOnHangUp.h"
#include "tools/host/SettingsReport.h"
#include "tools/host/SpoolWatch.h"
#include "tools/host/Stats.h"
#include "tools/host/StopSignals.h"
#include "tools/host/SummaryJson.h"
#include "tools/host/TraceLog.h"

namespace {

constexpr size_t BATCH_SIZE = 64;
// Sizes the queue: 8 threads give 32 batches, or 2048 records at 64 each.
constexpr size_t BATCHES_PER_THREAD = 4;
// Bounds the console lines, not the count: later throws are still counted.
constexpr uint64_t THROWS_SHOWN = 5;

constexpr char PREFIX[] = "quarvelin-host: ";

std::string HostMessage(const std::string& text) { return PREFIX + text; }

// Reads every named file through once and counts its records; the first
// unusable record is reported. Nothing when the input cannot be used.
std::optional<uint64_t> CheckInputs(const RunOptions& options, CConsole& console) {
  uint64_t records = 0;
  size_t standardInputs = 0;
  for (const std::string& path : options.inputs) {
    // Standard input cannot be read twice, so it is not checked ahead and its records are missing
    // from the total.
    if (path == "-") {
      ++standardInputs;
      continue;
    }
    try {
      CRecordReader reader(path, options.bBinary);
      CRecordBody body;
      while (reader.Next(body)) ++records;
    } catch (const CInputError& error) {
      console.Line(HostMessage(error.what()));
      return std::nullopt;
    }
  }
  // A second "-" would find the stream already used up by the first.
  if (standardInputs > 1) {
    console.Line(HostMessage("standard input (-) can be named only once"));
    return std::nullopt;
  }
  return records;
}

// The counters the workers share; each is touched once per message at most.
struct WorkerCounts {
  // Includes the records that were refused or threw, so the other two counters are parts of this
  // one.
  std::atomic<uint64_t> messages{0};
  std::atomic<uint64_t> refused{0};
  std::atomic<uint64_t> threw{0};
};

// One worker: its own connection, messages from the queue until it closes.
void Work(CClientCommand& handler, CBatchQueue& queue, CAlertWriter& writer, WorkerCounts& counts,
          CConsole& console, const CStopSignals& signals) {
  // Lives as long as the worker; RunRecords joins the workers before it finishes the writer.
  CAlertWriter::CThreadBuffer alertBuffer(writer);
  SAConnection connection;
  RecordBatch batch;
  // The stop is looked at between batches, so a worker completes the batch it holds, and batches
  // still queued are left there.
  while (!signals.Stopped() && queue.Pop(batch)) {
    for (const CRecordBody& body : batch) {
      CHostMessage message(body);
      std::optional<std::string> failure;
      // Caught per record, so the rest of the batch goes on. An exception leaving the thread
      // function would end the process.
      try {
        if (handler.DoMessage(&message, 0, &connection) != 0) counts.refused.fetch_add(1, std::memory_order_relaxed);
      } catch (const std::exception& error) {
        failure = error.what();
      } catch (...) {
        failure = "an exception of unknown type";
      }
      // fetch_add returns the value before the addition: the first five throws see 0 to 4 and are
      // printed, the sixth sees 5 and is only counted. Calls without a failure never reach the
      // addition.
      if (failure && counts.threw.fetch_add(1, std::memory_order_relaxed) < THROWS_SHOWN) {
        console.Line(HostMessage("DoMessage threw: " + *failure));
      }
      counts.messages.fetch_add(1, std::memory_order_relaxed);
    }
  }
}

// Reads every input into the queue; false after an unusable record or when
// a stop was asked for.
bool Feed(const RunOptions& options, CBatchQueue& queue, CConsole& console, const CStopSignals& signals) {
  RecordBatch batch;
  batch.reserve(BATCH_SIZE);
  try {
    for (const std::string& path : options.inputs) {
      CRecordReader reader(path, options.bBinary);
      CRecordBody body;
      while (reader.Next(body)) {
        // A stop drops the record just read and the unfinished batch.
        if (signals.Stopped()) return false;
        batch.push_back(std::move(body));
        if (batch.size() == BATCH_SIZE) {
          if (!queue.Push(std::move(batch))) return false;
          // A moved-from vector has no guaranteed content, so filling starts again with a fresh
          // one.
          batch = RecordBatch();
          batch.reserve(BATCH_SIZE);
        }
      }
    }
  } catch (const CInputError& error) {
    console.Line(HostMessage(error.what()));
    console.Line(HostMessage("stopped reading; the records before this one were handed to the module"));
    // The unfinished batch holds the good records before the faulty one; pushing it makes the
    // message above true.
    if (!batch.empty()) queue.Push(std::move(batch));
    return false;
  }
  // The last batch is usually not full: 130 records make two batches of 64 and one of 2.
  if (!batch.empty()) queue.Push(std::move(batch));
  return true;
}

// The --stats reporter over the counters as they stand; none without --stats.
std::unique_ptr<CStatsReporter> StartStats(const RunOptions& options, CConsole& console,
                                           const WorkerCounts& workerCounts, const CDebugMonitor& debugMonitor,
                                           const CHostServer& server) {
  if (options.statsSeconds == 0) return nullptr;
  // The callback keeps references to the counters, the monitor and the server, so the reporter
  // must be gone before any of them. RunRecords resets it before it unloads the module.
  return std::make_unique<CStatsReporter>(console, options.statsSeconds, [&] {
    RunCounts counts;
    counts.messages = workerCounts.messages.load(std::memory_order_relaxed);
    counts.refused = workerCounts.refused.load(std::memory_order_relaxed);
    counts.alerts = server.connectManager.Delivered();
    counts.connectFailures = debugMonitor.ConnectFailures();
    counts.insertFailures = debugMonitor.InsertFailures();
    counts.spooled = debugMonitor.Spooled();
    counts.replayed = debugMonitor.Replayed();
    counts.replayRefused = debugMonitor.ReplayRefused();
    counts.failureReasons = debugMonitor.FailureReasons();
    return counts;
  });
}

// Settings with which the module cannot connect at all, said once before the
// first record rather than as a client error for every one.
void WarnAboutUnusableSettings(CConsole& console) {
  // This only warns; the run goes on whatever the settings say.
  const SettingsReport report = InspectSettings(CSettingsFile(), ReadFallbackLogin());
  if (!report.PortUsable()) {
    console.Line(HostMessage("the settings give port " + std::to_string(report.settings.port) +
                             ", outside 1-65535: the module cannot connect (quarvelin-host check says more)"));
  }
}

// Writes the --summary-json file when one is asked for; a file that cannot be
// written fails the run.
int WithSummaryJson(const RunOptions& options, const RunCounts& counts, int status, CConsole& console) {
  if (options.summaryJsonPath.empty()) return status;
  std::string error;
  // The file records the status reached before this write. If the write fails, the run returns 1
  // even when that status was 0.
  if (WriteSummaryJson(options.summaryJsonPath, counts, status, error)) return status;
  console.Line(HostMessage(error));
  return 1;
}

} // namespace

// With 100 messages, 3 connect failures, 2 insert failures and 1 refusal this gives 94. The counts
// are unsigned, so the comparison keeps a surplus of failures from wrapping round to a huge
// number.
uint64_t RunCounts::Stored() const {
  const uint64_t failed = connectFailures + insertFailures + refused;
  return messages > failed ? messages - failed : 0;
}

// Failures that the spool did not take, plus rows lost later on. 10 failures with 8 spooled, 1
// refused replay and 1 damaged row give 4.
uint64_t RunCounts::Lost() const {
  const uint64_t failed = connectFailures + insertFailures;
  return (failed > spooled ? failed - spooled : 0) + replayRefused + damaged;
}

std::string FormatSummary(const RunCounts& counts) {
  // A run with no measured time gets rate 0 instead of a division by zero.
  const double rate = counts.seconds > 0 ? static_cast<double>(counts.messages) / counts.seconds : 0.0;
  char text[512];
  std::snprintf(text, sizeof text,
                "messages             %llu\n"
                "alerts               %llu\n"
                "database failures    %llu (connect %llu, insert %llu)\n"
                "elapsed              %.3f s\n"
                "messages per second  %.1f\n",
                static_cast<unsigned long long>(counts.messages), static_cast<unsigned long long>(counts.alerts),
                static_cast<unsigned long long>(counts.connectFailures + counts.insertFailures),
                static_cast<unsigned long long>(counts.connectFailures),
                static_cast<unsigned long long>(counts.insertFailures), counts.seconds, rate);
  std::string summary = text;
  // Rows with bAlways false appear only when their value is not zero. The label is padded to 20
  // characters plus a space, which puts the values in the same column as in the block above.
  const auto line = [&summary](const char* label, uint64_t value, bool bAlways) {
    if (value == 0 && !bAlways) return;
    char formatted[128];
    std::snprintf(formatted, sizeof formatted, "%-20s %llu\n", label, static_cast<unsigned long long>(value));
    summary += formatted;
  };
  line("stored", counts.Stored(), true);
  line("spooled", counts.spooled, true);
  line("replayed", counts.replayed, true);
  line("already stored", counts.replayHeld, false);
  line("damaged", counts.damaged, true);
  line("lost", counts.Lost(), true);
  line("still waiting", counts.waiting, false);
  line("behind setting error", counts.waitingBehindSettingError, false);
  line("torn ends skipped", counts.tornEnds, false);
  line("refused (-1)", counts.refused, false);
  line("handler threw", counts.threw, false);
  line("malformed packets", counts.malformedPackets, false);
  line("packets never sent", counts.unsentPackets, false);
  return summary;
}

int RunRecords(const RunOptions& options, CConsole& console) {
  CStopSignals signals; // before any thread
  if (options.threads < 1 || options.threads > MAX_THREADS) {
    console.Line(HostMessage("--threads must lie between 1 and " + std::to_string(MAX_THREADS)));
    return 1;
  }
  // Done before any output is opened or the module loaded, so a faulty named file ends the run
  // before a record is handed over.
  const std::optional<uint64_t> namedRecords = CheckInputs(options, console);
  if (!namedRecords) return 1;
  const bool bStandardInput = std::find(options.inputs.begin(), options.inputs.end(), "-") != options.inputs.end();

  std::unique_ptr<CAlertWriter> pAlertWriter;
  std::unique_ptr<CTraceLog> traceLog;
  try {
    pAlertWriter = options.alertsPath.empty() ? std::make_unique<CAlertWriter>(stdout)
                                              : std::make_unique<CAlertWriter>(options.alertsPath);
    if (!options.traceLogPath.empty()) {
      traceLog = std::make_unique<CTraceLog>(options.traceLogPath);
      traceLog->CaptureTraces();
    }
  } catch (const std::exception& error) {
    console.Line(HostMessage(error.what()));
    return 1;
  }
  CAlertWriter& alertWriter = *pAlertWriter;
  // Declared after the writer and the log, so it is destroyed before them, as its action uses
  // both.
  const CReopenOnHangUp reopenOnHangUp(signals, alertWriter, traceLog.get(), console);
  // Set up before the module is opened, so it is there when the module starts to report.
  CDebugMonitor debugMonitor(console, traceLog.get());

  std::unique_ptr<CModuleLibrary> module;
  try {
    module = CModuleLibrary::Open(options.modulePath);
  } catch (const CModuleError& error) {
    console.Line(HostMessage(error.what()));
    return 1;
  }
  const char* name = module->GetName();
  console.Line(HostMessage("module " + std::string(name ? name : "") + " (" + module->DescriptionUtf8() + ") from " +
                       module->Path()));

  WarnAboutUnusableSettings(console);
  CHostServer server(alertWriter, console);
  module->LoadModuleData(&server.serverObject);
  // Handlers are registered during LoadModuleData, so the lookup can only follow it.
  CClientCommand* pHandler = server.messageManager.HandlerFor(CHANGE_LOG_COMMAND);
  if (!pHandler) {
    console.Line(HostMessage("the module registered no handler for command " + std::to_string(CHANGE_LOG_COMMAND)));
    // The module's data was loaded above, so this early exit has to unload it again.
    module->UnLoadModuleData();
    return 1;
  }

  CBatchQueue queue(options.threads * BATCHES_PER_THREAD);
  WorkerCounts workerCounts;
  std::unique_ptr<CStatsReporter> stats = StartStats(options, console, workerCounts, debugMonitor, server);
  std::atomic<bool> bInputComplete{false};
  std::atomic<bool> bFed{false};
  std::thread feeder;
  const auto start = std::chrono::steady_clock::now();
  {
    // Without a known total, as with standard input, the progress gets 0. The inner scope ends it
    // before the later messages and the summary are printed.
    CProgress progress(console, workerCounts.messages, debugMonitor, bStandardInput ? 0 : *namedRecords);
    std::vector<std::thread> workers;
    workers.reserve(options.threads);
    for (unsigned index = 0; index < options.threads; ++index) {
      workers.emplace_back(Work, std::ref(*pHandler), std::ref(queue), std::ref(alertWriter), std::ref(workerCounts),
                           std::ref(console), std::cref(signals));
    }
    // The input is read on a thread of its own: a stop must not wait for a
    // read of standard input that may never return.
    feeder = std::thread([&] {
      // The result is stored before bFed, so whoever sees bFed set also sees the final result.
      // Wake comes last, when the waiting condition already holds.
      bInputComplete = Feed(options, queue, console, signals);
      bFed = true;
      signals.Wake();
    });
    while (!signals.WaitUntil([&] { return bFed.load(); }, std::chrono::seconds(1))) {
    }
    if (signals.Stopped()) console.Line(HostMessage("stopping: no more records are handed to the module"));
    // Workers leave their loop once the queue is closed; without this, one waiting in Pop would
    // keep join from returning.
    queue.Close();
    for (std::thread& worker : workers) worker.join();
  }
  // Taken before the spool is drained, so that waiting does not lower the message rate.
  const auto end = std::chrono::steady_clock::now();

  // A module that could not take its spool folder (another process holds
  // it) has nothing there to wait for.
  std::optional<std::filesystem::path> spoolFolder = ModuleSpoolFolder(CSettingsFile());
  if (debugMonitor.SpoolUnusable()) spoolFolder.reset();
  // The module has to stay loaded while its spooled rows are stored, so this comes before the
  // unloading. A stop skips the wait.
  if (spoolFolder && !signals.Stopped()) {
    const uint64_t waiting = CountSpooledRows(*spoolFolder);
    if (waiting > 0) {
      console.Line(HostMessage("waiting up to " + std::to_string(options.drainSeconds) + " s for " +
                               std::to_string(waiting) + " spooled rows to be stored"));
      DrainSpool(*spoolFolder, options.drainSeconds, signals);
    }
  }
  stats.reset();
  module->UnLoadModuleData();
  // The writers finish after the module's data is unloaded, so output made during the unloading is
  // still taken, and before the library itself is released.
  const bool bAlertsWritten = alertWriter.Finish();
  const bool bTraceLogWritten = !traceLog || traceLog->Finish();
  module.reset();

  RunCounts counts;
  counts.messages = workerCounts.messages.load();
  counts.alerts = server.connectManager.Delivered();
  counts.connectFailures = debugMonitor.ConnectFailures();
  counts.insertFailures = debugMonitor.InsertFailures();
  counts.refused = workerCounts.refused.load();
  counts.threw = workerCounts.threw.load();
  counts.malformedPackets = server.connectManager.Malformed();
  // Packets the module created but never handed back: 5 created and 3 returned give 2.
  counts.unsentPackets = server.packetFactory.Created() - server.connectManager.Returned();
  counts.spooled = debugMonitor.Spooled();
  counts.replayed = debugMonitor.Replayed();
  counts.replayRefused = debugMonitor.ReplayRefused();
  counts.replayHeld = debugMonitor.ReplayHeld();
  counts.damaged = debugMonitor.Damaged();
  counts.tornEnds = debugMonitor.TornEnds();
  // Counted afresh, since draining may have emptied the spool since the first count.
  counts.waiting = spoolFolder ? CountSpooledRows(*spoolFolder) : 0;
  // Some rows spooled behind the error may be stored by now, so the figure is capped: 5 spooled
  // that way with 2 still waiting give 2.
  counts.waitingBehindSettingError = std::min(counts.waiting, debugMonitor.SpooledBehindSettingError());
  counts.seconds = std::chrono::duration<double>(end - start).count();
  counts.failureReasons = debugMonitor.FailureReasons();
  counts.inputComplete = bInputComplete;
  counts.alertsWritten = bAlertsWritten;
  counts.traceLogWritten = bTraceLogWritten;
  std::string summary = FormatSummary(counts);
  // Drops the final line end, as the console is given its texts without one. The summary is never
  // empty, so there is a character to remove.
  summary.pop_back();
  console.Line(summary);

  if (!bAlertsWritten) console.Line(HostMessage("writing the alerts failed"));
  if (!bTraceLogWritten) console.Line(HostMessage("writing the trace log failed"));
  if (counts.waiting > 0) {
    // A count above 0 implies that spoolFolder is set, because without a folder the count is 0.
    console.Line(HostMessage(std::to_string(counts.waiting) + " rows still wait in the spool " + spoolFolder->string() +
                             "; they are stored after the module's next load"));
  }
  if (counts.waitingBehindSettingError > 0) {
    console.Line(HostMessage(std::to_string(counts.waitingBehindSettingError) +
                             " of them wait behind a setting error (named above); they are not stored until it is "
                             "mended"));
  }
  if (counts.Lost() > 0) console.Line(HostMessage(std::to_string(counts.Lost()) + " logs were lost"));
  // Rows that merely wait and refused messages do not fail the run; incomplete input, throws,
  // losses, rows behind a setting error and failed output files do.
  const int status = WithSummaryJson(options, counts,
                                     counts.inputComplete && counts.threw == 0 && counts.Lost() == 0 &&
                                             counts.waitingBehindSettingError == 0 && counts.alertsWritten &&
                                             counts.traceLogWritten
                                         ? 0
                                         : 1,
                                     console);
  if (!bFed) {
    // The reader still waits for input that a stop made pointless; the
    // process ends without it, its output written.
    std::fflush(nullptr);
    // Joining the feeder could block for good, and returning would destroy a joinable std::thread,
    // which terminates the process. _Exit runs no destructors and need not flush streams, hence
    // the fflush before it.
    std::_Exit(status);
  }
  // The feeder uses this function's locals by reference, so it must have ended before they go;
  // with bFed set it has only the wake-up left to do.
  feeder.join();
  return status;
}
