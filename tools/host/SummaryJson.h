// The --summary-json file: the summary at the end of a run as one JSON
// object, for a machine to read.
#pragma once

#include <string>

#include "tools/host/Runner.h"

// {"messages":…, "alerts":…, "stored":…, …, "failures_by_reason":{"2002":3},
//  "input_complete":true, "alerts_written":false, "trace_log_written":true,
//  "exit_status":1}; every count of the text summary, those it leaves out
// when they are 0 included, and whether the input and the outputs were whole,
// so that a failed status can be told from its counts.
std::string SummaryToJson(const RunCounts& counts, int exitStatus);

// Writes SummaryToJson and a line feed as the whole file `path`; false, with
// `error` saying why, when the file cannot be written.
bool WriteSummaryJson(const std::string& path, const RunCounts& counts, int exitStatus, std::string& error);
