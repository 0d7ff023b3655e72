/*
 * Compares the text line and the JSON summary of the same counters with literal results, so that a
 * changed field, order or rounding shows up. Failing supplies counters that agree with each other:
 * its reasons 1 + 10 + 29 add up to the 30 + 10 failures.
 */
#include "tools/host/Stats.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/host/DebugMonitor.h"
#include "tools/host/SummaryJson.h"

namespace {

RunCounts Failing() {
  RunCounts counts;
  counts.messages = 1000;
  counts.connectFailures = 30;
  counts.insertFailures = 10;
  counts.spooled = 25;
  counts.replayed = 5;
  counts.failureReasons = {{CDebugMonitor::NO_ERROR_NUMBER, 1}, {1146, 10}, {2002, 29}};
  return counts;
}

TEST(Stats, ALineHoldsEveryCounterAndTheReasons) {
  EXPECT_EQ(FormatStats(RunCounts{}, 1.0, 0.0),
            "stats 1.0 s: messages 0, stored 0, spooled 0, replayed 0, lost 0, failures 0, 0 rows/s");
  // The 960 stored are 1000 messages less 40 failures, and the 15 lost are those 40 less 25
  // spooled. The time 12.04 is rounded to 12.0.
  EXPECT_EQ(FormatStats(Failing(), 12.04, 9500.4),
            "stats 12.0 s: messages 1000, stored 960, spooled 25, replayed 5, lost 15, failures 40 "
            "(no error number: 1, error 1146: 10, error 2002: 29), 9500 rows/s");
}

// The JSON summary holds what the text summary holds, and the exit status.
TEST(Stats, TheSummaryAsJsonHasEveryCount) {
  RunCounts counts = Failing();
  counts.alerts = 400;
  counts.seconds = 2.0;
  counts.alertsWritten = false;
  // Parsing the text back keeps the checks independent of key order and spacing.
  const nlohmann::json summary = nlohmann::json::parse(SummaryToJson(counts, 1));
  EXPECT_EQ(summary["messages"], 1000);
  EXPECT_EQ(summary["alerts"], 400);
  EXPECT_EQ(summary["database_failures"], 40);
  EXPECT_EQ(summary["stored"], 960);
  EXPECT_EQ(summary["lost"], 15);
  EXPECT_EQ(summary["failures_by_reason"], (nlohmann::json{{"none", 1}, {"1146", 10}, {"2002", 29}}));
  EXPECT_EQ(summary["messages_per_second"], 500.0);
  EXPECT_EQ(summary["exit_status"], 1);
  EXPECT_EQ(summary["still_waiting"], 0);
  EXPECT_EQ(summary["input_complete"], true);
  EXPECT_EQ(summary["alerts_written"], false);
  EXPECT_EQ(summary["trace_log_written"], true);
}

} // namespace
