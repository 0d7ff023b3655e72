// What a long run tells while it goes on (--stats) and what it leaves for a
// machine at its end (--summary-json).
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/reliability/PhaseRecords.h"
#include "tests/reliability/ReplayChecks.h"
#include "tests/support/HostOutput.h"
#include "tests/support/HostTree.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TestDatabase.h"

namespace {

using reliability::HOST_BATCH;
using reliability::PhaseRecords;
using reliability::RowCount;
using testsupport::CHostProcess;
using testsupport::CHostTree;
using testsupport::ReadFile;

// One statistics line reduced to the figures the tests compare; the spooled, replayed, failure and
// rate figures must be present in the text but are not kept.
struct StatsLine {
  double seconds;
  uint64_t messages, stored, lost;
};

std::vector<StatsLine> StatsLines(const std::string& standardError) {
  // The pattern ends in the newline, so a line the host is still writing when its output is copied
  // does not match and is not half read. The optional group admits a bracketed list of reasons
  // after the failure count. The four captures fill StatsLine in order.
  const std::regex line(R"(stats ([0-9.]+) s: messages (\d+), stored (\d+), spooled \d+, replayed \d+, lost (\d+), )"
                        R"(failures \d+(?: \([^)]*\))?, \d+ rows/s\n)");
  std::vector<StatsLine> lines;
  for (auto match = std::sregex_iterator(standardError.begin(), standardError.end(), line);
       match != std::sregex_iterator(); ++match) {
    lines.push_back({std::stod((*match)[1]), std::stoull((*match)[2]), std::stoull((*match)[3]),
                     std::stoull((*match)[4])});
  }
  return lines;
}

// Records arrive in two parts with a pause between: a line a second shows
// the counters growing, and the JSON summary holds what the text one does.
TEST(HostStats, ALineASecondWhileItRunsAndTheSummaryAsJson) {
  testdb::CScratchServer server("e2e-stats");
  CHostTree tree;
  tree.WriteSettingsFor(server.Settings());
  const std::string summaryPath = tree.Scratch("summary.json");
  // With "-" as the input the host reads what Write sends, so the test decides when each part
  // arrives.
  CHostProcess host(tree, {"run", "--threads", "2", "--stats", "1", "--summary-json", summaryPath, "--alerts",
                           tree.Scratch("alerts.jsonl"), "-"});
  host.Write(PhaseRecords("first", 0, 10 * HOST_BATCH));
  // Running out of time does not fail here: the loop just ends, and the check on the last early
  // line's stored count reports the shortfall.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (RowCount(server.Settings()) < 10 * HOST_BATCH && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The first part is stored: the lines of the next two seconds show it whole.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  // Copied before the second part is written. Taken later, the last line could already count rows
  // of that part and would not equal ten batches.
  const std::vector<StatsLine> early = StatsLines(host.ErrorSoFar());
  host.Write(PhaseRecords("second", 10 * HOST_BATCH, 10 * HOST_BATCH));
  const testsupport::ProcessResult run = host.Finish(std::chrono::seconds(300));
  ASSERT_EQ(run.status, 0) << run.err;

  // The 2.2 second sleep spans two one-second ticks with 200 ms to spare, hence at least two
  // lines.
  ASSERT_GE(early.size(), 2u) << run.err;
  EXPECT_EQ(early.back().stored, 10 * HOST_BATCH) << run.err;
  const std::vector<StatsLine> lines = StatsLines(run.err);
  // Starts at 1 because each line is compared with the one before. Gaps from 0.5 to 1.5 seconds
  // pass, which leaves room for a loaded machine. Messages may stay equal, as they do during the
  // pause.
  for (size_t index = 1; index < lines.size(); ++index) {
    EXPECT_NEAR(lines[index].seconds - lines[index - 1].seconds, 1.0, 0.5) << run.err;
    EXPECT_GE(lines[index].messages, lines[index - 1].messages);
    EXPECT_EQ(lines[index].lost, 0u);
  }

  const RunSummary text = ParseSummary(run.err);
  const nlohmann::json summary = nlohmann::json::parse(ReadFile(summaryPath));
  // Messages and alerts must agree with the text summary. Stored rows and alerts are also held
  // against figures worked out from the 20 batches sent, so two summaries that are wrong in the
  // same way still fail.
  EXPECT_EQ(summary["messages"], text.messages);
  EXPECT_EQ(summary["stored"], 20 * HOST_BATCH);
  EXPECT_EQ(summary["alerts"], text.alerts);
  EXPECT_EQ(summary["alerts"], reliability::AlertingRecords(0, 20 * HOST_BATCH));
  EXPECT_EQ(summary["lost"], 0);
  // Without failures the value is an empty object, not null.
  EXPECT_EQ(summary["failures_by_reason"], nlohmann::json::object());
  EXPECT_EQ(summary["exit_status"], 0);
}

// Every failure's reason is counted by its error number; the summary keeps
// the run's exit status.
TEST(HostStats, TheJsonSummaryCountsFailuresByReason) {
  CHostTree tree;
  // Nothing listens on the port, so no record can reach a database and each one fails for the same
  // reason.
  tree.WriteSettings({{"addr", "127.0.0.1"}, {"port", std::to_string(testsupport::ClosedPort())}, {"user", "u"}});
  const std::string summaryPath = tree.Scratch("summary.json");
  const testsupport::ProcessResult run = tree.Run({"run", "--summary-json", summaryPath, QUARVELIN_SAMPLES});
  ASSERT_EQ(run.status, 1) << run.err;
  // Counted from the samples file, so samples can be added without changing the expected numbers.
  const size_t samples = JsonLines(ReadFile(QUARVELIN_SAMPLES)).size();
  const nlohmann::json summary = nlohmann::json::parse(ReadFile(summaryPath));
  // The doubled braces make an object with one key, {"2002": samples}. 2002 is the client
  // library's number for a failed connection.
  EXPECT_EQ(summary["failures_by_reason"], (nlohmann::json{{"2002", samples}}));
  EXPECT_EQ(summary["lost"], samples);
  EXPECT_EQ(summary["exit_status"], 1);

  // The settings still name the closed port, so the error text, not the status, is what tells this
  // case apart.
  const testsupport::ProcessResult unwritable =
      tree.Run({"run", "--summary-json", tree.Scratch("no/such/folder/summary.json"), QUARVELIN_SAMPLES});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("cannot write the summary to " + tree.Scratch("no/such/folder/summary.json")),
            std::string::npos)
      << unwritable.err;
}

} // namespace
