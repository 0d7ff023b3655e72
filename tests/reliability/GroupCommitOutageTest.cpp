// The deployed host with group commit and the spool on, 8 threads, while its
// database server is killed and started again: every record ends up in the
// table exactly once, with the Id its alert carried, and no record is
// reported lost.
#include <gtest/gtest.h>

#include <chrono>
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
using reliability::HOST_BATCH;
using reliability::PhaseRecords;
using reliability::RowCount;
using testsupport::CHostProcess;
using testsupport::CHostTree;

// Three equal phases run against one scratch server: stored normally, handed over while the server
// is dead, and handed over after its restart. Each wait below pins the fault to a known state, so
// the order of the steps matters.
TEST(GroupCommitOutage, AKilledServerCostsNoRecordAndStoresNoneTwice) {
  constexpr uint64_t BEFORE = 30 * HOST_BATCH;
  constexpr uint64_t DURING = 30 * HOST_BATCH;
  constexpr uint64_t AFTER = 30 * HOST_BATCH;
  constexpr uint64_t RECORDS = BEFORE + DURING + AFTER;
  testdb::CScratchServer server("group-commit-outage");
  const testdb::TestDbSettings& settings = server.Settings();
  CHostTree tree;
  const std::string spool = tree.Scratch("spool");
  tree.WriteSettings({{"addr", settings.host},
                      {"port", std::to_string(settings.port)},
                      {"user", settings.user},
                      {"pass", settings.password},
                      {"group_commit", "on"}});
  // The spool section is appended to the text WriteSettings just produced; this has to be done
  // before the host starts.
  testsupport::WriteFile(tree.SettingsPath(),
                         testsupport::ReadFile(tree.SettingsPath()) + "[spool]\ndir=" + spool + "\n");
  const std::string alertsPath = tree.Scratch("alerts.jsonl");
  CHostProcess host(tree, {"run", "--threads", "8", "--alerts", alertsPath, "-"});

  host.Write(PhaseRecords("before", 0, BEFORE));
  // At least one row must be stored before the kill, so that it hits a host already committing,
  // not one still connecting.
  ASSERT_TRUE(Await([&] { return RowCount(settings) > 0; }, 60s)) << host.ErrorSoFar();
  server.Kill(); // batches in flight lose their session, some after their commit
  host.Write(PhaseRecords("during", BEFORE, DURING));
  // Restarting only once an entry waits in the spool guarantees that the outage was really bridged
  // by it; the check on `spooled` below relies on this.
  ASSERT_TRUE(Await([&] { return CountWaitingEntries(spool) > 0; }, 60s)) << host.ErrorSoFar();
  std::this_thread::sleep_for(2s);
  server.Start();
  // Sent without waiting for the spool to drain, so new records can arrive while older ones are
  // still being replayed.
  host.Write(PhaseRecords("after", BEFORE + DURING, AFTER));
  const testsupport::ProcessResult run = host.Finish(300s);

  ASSERT_EQ(run.status, 0) << run.err;
  const RunSummary summary = ParseSummary(run.err);
  EXPECT_EQ(summary.messages, RECORDS);
  EXPECT_EQ(summary.lost, 0u) << run.err;
  EXPECT_GT(summary.spooled, 0u) << run.err;
  // A message counts as either stored directly or spooled, and `waiting` at zero shows that the
  // spool was emptied before the host ended.
  EXPECT_EQ(summary.stored + summary.spooled, summary.messages) << run.err;
  EXPECT_EQ(summary.waiting, 0u);

  // Each record once, by its phase and sequence number, and each alert's Id
  // among the rows.
  testdb::CRawConnection connection(settings);
  EXPECT_EQ(RowCount(settings), RECORDS);
  EXPECT_EQ(connection.QueryValue("SELECT COUNT(DISTINCT Id) FROM SecLog011103"), std::to_string(RECORDS));
  // Catches what the two counts above miss: with one record lost and another stored twice under a
  // fresh Id, rows and distinct Ids both still equal RECORDS, but the distinct pairs come to
  // RECORDS - 1.
  EXPECT_EQ(connection.QueryValue("SELECT COUNT(DISTINCT MachineGroupID, AddTime) FROM SecLog011103"),
            std::to_string(RECORDS));
  for (const auto& [phase, count] : {std::pair{"before", BEFORE}, {"during", DURING}, {"after", AFTER}}) {
    EXPECT_EQ(RowCount(settings, "MachineGroupID = ?", {phase}), count) << phase;
  }
  std::set<std::string> ids;
  for (const testdb::Row& row : connection.Query("SELECT Id FROM SecLog011103")) ids.insert(row.at(0).value_or(""));
  const std::vector<nlohmann::json> alerts = JsonLines(testsupport::ReadFile(alertsPath));
  size_t missing = 0;
  // The comparison adds 1 for each alert whose Id is not in the table, as when a replayed row had
  // been given a new Id.
  for (const nlohmann::json& alert : alerts) missing += ids.count(alert.at("Id").get<std::string>()) == 0;
  EXPECT_EQ(missing, 0u);
  // The phases are numbered consecutively from 0, so one call covers all three; a repeated alert
  // would push the size above it.
  EXPECT_EQ(alerts.size(), AlertingRecords(0, RECORDS));
  std::cout << "[ measured ] " << summary.spooled << " of " << summary.messages << " records spooled, "
            << summary.replayed << " replayed\n";
}

} // namespace
