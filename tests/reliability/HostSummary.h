// The summary that quarvelin-host writes on standard error at the end of a run.
#pragma once

#include <cstdint>
#include <string>

namespace reliability {

// A value missing from the text stays at UINT64_MAX, which no check accepts.
struct HostSummary {
  uint64_t messages = UINT64_MAX;
  uint64_t alerts = UINT64_MAX;
  uint64_t failures = UINT64_MAX; // database failures reported on the debugger channel
  uint64_t connectFailures = UINT64_MAX;
  uint64_t insertFailures = UINT64_MAX;
  double seconds = -1;
};

HostSummary ParseHostSummary(const std::string& standardError);

} // namespace reliability
