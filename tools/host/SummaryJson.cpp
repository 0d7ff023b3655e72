/*
 * Turns the final counters into one JSON object and writes it to a file. WriteSummaryJson builds
 * the whole text through SummaryToJson before it opens the file, so nothing is truncated until the
 * content is ready.
 */
#include "tools/host/SummaryJson.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "tools/host/DebugMonitor.h"

std::string SummaryToJson(const RunCounts& counts, int exitStatus) {
  // The ordered type keeps keys in the order they are inserted, so the assignments below fix the
  // layout of the output.
  nlohmann::ordered_json reasons = nlohmann::ordered_json::object();
  for (const auto& [errorNumber, failures] : counts.failureReasons) {
    reasons[errorNumber == CDebugMonitor::NO_ERROR_NUMBER ? std::string("none") : std::to_string(errorNumber)] = failures;
  }
  nlohmann::ordered_json summary;
  summary["messages"] = counts.messages;
  summary["alerts"] = counts.alerts;
  summary["database_failures"] = counts.connectFailures + counts.insertFailures;
  summary["connect_failures"] = counts.connectFailures;
  summary["insert_failures"] = counts.insertFailures;
  summary["failures_by_reason"] = reasons;
  summary["stored"] = counts.Stored();
  summary["spooled"] = counts.spooled;
  summary["replayed"] = counts.replayed;
  summary["lost"] = counts.Lost();
  summary["still_waiting"] = counts.waiting;
  summary["waiting_behind_setting_error"] = counts.waitingBehindSettingError;
  summary["refused"] = counts.refused;
  summary["handler_threw"] = counts.threw;
  summary["malformed_packets"] = counts.malformedPackets;
  summary["packets_never_sent"] = counts.unsentPackets;
  summary["elapsed_seconds"] = counts.seconds;
  // A run with no measured time reports 0 rather than dividing by zero; 1000 messages in 2.0 s
  // give 500.
  summary["messages_per_second"] = counts.seconds > 0 ? static_cast<double>(counts.messages) / counts.seconds : 0.0;
  summary["input_complete"] = counts.inputComplete;
  summary["alerts_written"] = counts.alertsWritten;
  summary["trace_log_written"] = counts.traceLogWritten;
  summary["exit_status"] = exitStatus;
  return summary.dump();
}

bool WriteSummaryJson(const std::string& path, const RunCounts& counts, int exitStatus, std::string& error) {
  const std::string text = SummaryToJson(counts, exitStatus) + "\n";
  std::FILE* pFile = std::fopen(path.c_str(), "w");
  if (!pFile) {
    error = "cannot write the summary to " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool bWritten = std::fwrite(text.data(), 1, text.size(), pFile) == text.size();
  // The close comes first in the condition so that the file is closed even after a short write.
  // Its result counts too, because buffered data may reach the disk only then.
  if (std::fclose(pFile) != 0 || !bWritten) {
    error = "writing the summary to " + path + " failed";
    return false;
  }
  return true;
}
