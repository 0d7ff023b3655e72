// The deployed host with the module's spool on while its database server is
// killed and started again: every record handed to the module ends up in the
// table exactly once, with the Id its alert carried, also when the host itself
// is killed during the outage and a new one stores what it left.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>

#include "module/Journal.h"
#include "tests/reliability/PhaseRecords.h"
#include "tests/reliability/ReplayChecks.h"
#include "tests/support/Await.h"
#include "tests/support/HostOutput.h"
#include "tests/support/HostTree.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestFiles.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Await;
using reliability::AlertingRecords;
using testsupport::CHostProcess;
using testsupport::CHostTree;
using reliability::HOST_BATCH;
using reliability::PhaseRecords;
using reliability::RowCount;

constexpr auto HOST_TIMEOUT = 300s;
constexpr auto OUTAGE = 3s;
const std::string THREADS = "8";

// The table holds `rows` rows, each Id once, and every alert's Id among them.
void ExpectEveryRowOnce(const testdb::TestDbSettings& settings, uint64_t rows, const std::string& alertsPath) {
  testdb::CRawConnection connection(settings);
  EXPECT_EQ(RowCount(settings), rows);
  EXPECT_EQ(connection.QueryValue("SELECT COUNT(DISTINCT Id) FROM SecLog011103"), std::to_string(rows));
  if (alertsPath.empty()) return;
  std::set<std::string> ids;
  for (const testdb::Row& row : connection.Query("SELECT Id FROM SecLog011103")) ids.insert(row.at(0).value_or(""));
  size_t missing = 0;
  const std::vector<nlohmann::json> alerts = JsonLines(testsupport::ReadFile(alertsPath));
  for (const nlohmann::json& alert : alerts) missing += ids.count(alert.at("Id").get<std::string>()) == 0;
  EXPECT_EQ(missing, 0u) << "alerts whose Id is not in the table";
  EXPECT_EQ(alerts.size(), AlertingRecords(0, rows));
}

TEST(SpoolOutage, AKilledServerCostsNoRecordAndStoresNoneTwice) {
  constexpr uint64_t BEFORE = 40 * HOST_BATCH;
  constexpr uint64_t DURING = 40 * HOST_BATCH;
  constexpr uint64_t AFTER = 40 * HOST_BATCH;
  testdb::CScratchServer server("spool-outage");
  const testdb::TestDbSettings& settings = server.Settings();
  CHostTree tree;
  const std::string spool = tree.Scratch("spool");
  tree.WriteSettingsFor(settings, spool);
  const std::string alertsPath = tree.Scratch("alerts.jsonl");
  CHostProcess host(tree, {"run", "--threads", THREADS, "--alerts", alertsPath, "-"});

  host.Write(PhaseRecords("before", 0, BEFORE));
  ASSERT_TRUE(Await([&] { return RowCount(settings) > 0; }, 60s)) << host.ErrorSoFar();
  server.Kill(); // mid-replay: commits in flight lose their answer
  host.Write(PhaseRecords("during", BEFORE, DURING));
  ASSERT_TRUE(Await([&] { return CountWaitingEntries(spool) > 0; }, 60s)) << host.ErrorSoFar();
  std::this_thread::sleep_for(OUTAGE);
  server.Start();
  host.Write(PhaseRecords("after", BEFORE + DURING, AFTER));
  const testsupport::ProcessResult run = host.Finish(HOST_TIMEOUT);

  ASSERT_EQ(run.status, 0) << run.err;
  const RunSummary summary = ParseSummary(run.err);
  EXPECT_EQ(summary.messages, BEFORE + DURING + AFTER);
  EXPECT_EQ(summary.lost, 0u) << run.err;
  EXPECT_GT(summary.spooled, 0u) << run.err;
  EXPECT_EQ(summary.replayed + summary.alreadyStored, summary.spooled) << run.err;
  EXPECT_EQ(summary.damaged, 0u) << run.err;
  EXPECT_EQ(summary.stored + summary.spooled, summary.messages) << run.err;
  EXPECT_EQ(summary.waiting, 0u);
  EXPECT_EQ(CountWaitingEntries(spool), 0u);
  ExpectEveryRowOnce(settings, BEFORE + DURING + AFTER, alertsPath);
  EXPECT_EQ(RowCount(settings, "MachineGroupID = 'during'"), DURING);
  std::cout << "[ measured ] " << summary.spooled << " of " << summary.messages << " records spooled, "
            << summary.replayed << " replayed\n";
}

TEST(SpoolOutage, WhatAKilledHostSpooledIsStoredByTheNextOne) {
  constexpr uint64_t BEFORE = 20 * HOST_BATCH;
  constexpr uint64_t DURING = 40 * HOST_BATCH;
  testdb::CScratchServer server("spool-host-killed");
  const testdb::TestDbSettings& settings = server.Settings();
  CHostTree tree;
  const std::string spool = tree.Scratch("spool");
  tree.WriteSettingsFor(settings, spool);
  {
    CHostProcess first(tree, {"run", "--threads", THREADS, "--alerts", tree.Scratch("first.jsonl"), "-"});
    first.Write(PhaseRecords("before", 0, BEFORE));
    ASSERT_TRUE(Await([&] { return RowCount(settings) == BEFORE; }, 60s)) << first.ErrorSoFar();
    server.Kill();
    first.Write(PhaseRecords("during", BEFORE, DURING));
    ASSERT_TRUE(Await([&] { return CountWaitingEntries(spool) == DURING; }, 60s)) << first.ErrorSoFar();
    first.Kill();
    EXPECT_EQ(first.Finish(HOST_TIMEOUT).status, 128 + SIGKILL);
  }
  server.Start();

  const std::string nothing = tree.Scratch("none.jsonl");
  std::ofstream(nothing).flush();
  CHostProcess second(tree, {"run", "--drain", "120", nothing});
  const testsupport::ProcessResult run = second.Finish(HOST_TIMEOUT);
  ASSERT_EQ(run.status, 0) << run.err;
  const RunSummary summary = ParseSummary(run.err);
  EXPECT_EQ(summary.replayed, DURING) << run.err;
  EXPECT_EQ(summary.waiting, 0u);
  ExpectEveryRowOnce(settings, BEFORE + DURING, "");
}

// SIGTERM while records stream in: the host stops handing them over, unloads
// the module (its replay thread stops; what it did not store stays spooled)
// and writes its summary.
TEST(SpoolOutage, SigtermStopsTheRunCleanly) {
  testdb::CScratchServer server("spool-sigterm");
  CHostTree tree;
  const std::string spool = tree.Scratch("spool");
  tree.WriteSettingsFor(server.Settings(), spool);
  const std::string tracePath = tree.Scratch("trace.log");
  CHostProcess host(tree, {"run", "--threads", THREADS, "--trace-log", tracePath, "--alerts",
                           tree.Scratch("alerts.jsonl"), "-"});
  host.Write(PhaseRecords("before", 0, 10 * HOST_BATCH));
  ASSERT_TRUE(Await([&] { return RowCount(server.Settings()) == 10 * HOST_BATCH; }, 60s)) << host.ErrorSoFar();
  host.Signal(SIGTERM); // the input stays open: the host must not wait for it
  ASSERT_TRUE(host.AwaitError("messages per second", 60s)) << host.ErrorSoFar();
  const testsupport::ProcessResult run = host.Finish(HOST_TIMEOUT);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("stopping: no more records are handed to the module"), std::string::npos) << run.err;
  EXPECT_EQ(ParseSummary(run.err).messages, 10 * HOST_BATCH) << run.err;
  EXPECT_NE(testsupport::ReadFile(tracePath).find("[Base UnLoadModuleData] End."), std::string::npos);
}

} // namespace
