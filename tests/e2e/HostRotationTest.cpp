// A log rotation while the host runs: the files are moved and the host is sent
// SIGHUP, as logrotate does, and again without a move, as a terminal that hung
// up does. Every stored row of grade 2 or more has its alert line, exactly
// once, in one of the files; the host goes on and ends well.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "tests/reliability/PhaseRecords.h"
#include "tests/reliability/ReplayChecks.h"
#include "tests/support/HostOutput.h"
#include "tests/support/HostTree.h"
#include "tests/support/TestDatabase.h"

namespace {

using reliability::HOST_BATCH;
using reliability::PhaseRecords;
using reliability::RowCount;
using testsupport::CHostProcess;
using testsupport::CHostTree;
using testsupport::ReadFile;

bool AwaitRows(const testdb::TestDbSettings& settings, uint64_t rows) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (RowCount(settings) < rows) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

size_t CountLines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(HostRotation, MovedFilesAreOpenedAgainOnAHangUpAndNoAlertIsLost) {
  constexpr uint64_t PHASE = 30 * HOST_BATCH;
  testdb::CScratchServer server("e2e-rotation");
  CHostTree tree;
  tree.WriteSettingsFor(server.Settings());
  const std::string alerts = tree.Scratch("alerts.jsonl");
  const std::string trace = tree.Scratch("trace.log");
  testsupport::WriteFile(alerts, ""); // appended to, not truncated
  CHostProcess host(tree, {"run", "--threads", "4", "--alerts", alerts, "--trace-log", trace, "-"});

  host.Write(PhaseRecords("before", 0, PHASE));
  ASSERT_TRUE(AwaitRows(server.Settings(), PHASE)) << host.ErrorSoFar();
  std::filesystem::rename(alerts, alerts + ".1");
  std::filesystem::rename(trace, trace + ".1");
  host.Signal(SIGHUP);
  ASSERT_TRUE(host.AwaitError("hang-up: output files opened again", std::chrono::seconds(60))) << host.ErrorSoFar();

  host.Write(PhaseRecords("rotated", PHASE, PHASE));
  ASSERT_TRUE(AwaitRows(server.Settings(), 2 * PHASE)) << host.ErrorSoFar();
  host.Signal(SIGHUP); // nothing moved: the same files again
  host.Write(PhaseRecords("after", 2 * PHASE, PHASE));
  const testsupport::ProcessResult run = host.Finish(std::chrono::seconds(300));
  ASSERT_EQ(run.status, 0) << run.err;
  const RunSummary summary = ParseSummary(run.err);
  EXPECT_EQ(summary.stored, 3 * PHASE) << run.err;
  EXPECT_EQ(summary.lost, 0u) << run.err;

  // The alert lines of both files are the stored rows of grade 2 or more.
  std::multiset<std::string> alerted;
  std::map<std::string, size_t> alertsByPhase;
  for (const std::string& path : {alerts + ".1", alerts}) {
    const std::string text = ReadFile(path);
    ASSERT_TRUE(text.empty() || text.back() == '\n') << path << " ends inside a line";
    for (const nlohmann::json& alert : JsonLines(text)) {
      alerted.insert(alert["Id"].get<std::string>());
      ++alertsByPhase[alert["MachineGroupID"].get<std::string>()];
    }
  }
  std::multiset<std::string> expected;
  testdb::CRawConnection raw(server.Settings());
  for (const testdb::Row& row : raw.Query("SELECT Id FROM SecLog011103 WHERE LogGrade >= 2")) expected.insert(*row[0]);
  EXPECT_EQ(alerted.size(), summary.alerts);
  EXPECT_EQ(alerted, expected);
  EXPECT_EQ(alertsByPhase["before"] + alertsByPhase["rotated"] + alertsByPhase["after"], expected.size());
  EXPECT_GT(CountLines(ReadFile(alerts + ".1")), 0u);
  EXPECT_GT(CountLines(ReadFile(alerts)), 0u) << "alerts after the hang-up go to the new file";

  // The trace log went on in its new file; every line carries its UTC time.
  const std::string oldTrace = ReadFile(trace + ".1");
  const std::string newTrace = ReadFile(trace);
  EXPECT_NE(oldTrace.find("[Base LoadModuleData] End."), std::string::npos);
  EXPECT_NE(newTrace.find("[Base UnLoadModuleData] End."), std::string::npos);
  const std::regex stamp(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z (trace|debug) )");
  for (const std::string* text : {&oldTrace, &newTrace}) {
    size_t start = 0;
    for (size_t end = text->find('\n'); end != std::string::npos; start = end + 1, end = text->find('\n', start)) {
      const std::string head = text->substr(start, std::min<size_t>(end - start, 31));
      ASSERT_TRUE(std::regex_match(head.substr(0, head.find(' ', 25) + 1), stamp)) << head;
    }
  }
}

} // namespace
