// The deployed host replays records through the module while its database
// server fails under it: killed, frozen, or set up wrongly. Nothing may crash,
// every lost row must have been reported on the debugger channel, and once the
// server is usable again every message must be stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/reliability/AdminSql.h"
#include "tests/reliability/PhaseRecords.h"
#include "tests/reliability/ReplayChecks.h"
#include "tests/support/HostOutput.h"
#include "tests/support/HostTree.h"
#include "tests/support/TestDatabase.h"

namespace {

using namespace std::chrono_literals;
using reliability::AlertingRecords;
using testsupport::CHostProcess;
using testsupport::CHostTree;
using reliability::HOST_BATCH;
using reliability::PhaseRecords;
using reliability::RowCount;

// The host's console line for each of the first few failures the module reports.
const std::string FAILURE_SHOWN = "database failure reported by the module: ";
const std::string CONNECT_FAILURE = FAILURE_SHOWN + "InsertLog SecLog011103 连接数据库失败!";
const std::string INSERT_FAILURE = FAILURE_SHOWN + "SecLog011103 插入数据库失败";

// How long the client layer waits for an answer on an open connection.
constexpr auto READ_TIMEOUT = 30s;
constexpr auto HOST_TIMEOUT = 600s;
constexpr unsigned THREADS = 8;

void AwaitAcceptingConnections(const testdb::TestDbSettings& settings) {
  for (int attempt = 0;; ++attempt) {
    try {
      testdb::CRawConnection probe(settings);
      return;
    } catch (const std::runtime_error&) {
      if (attempt == 300) throw;
      std::this_thread::sleep_for(100ms);
    }
  }
}

// What a replay must have done, whatever failed during it: no crash, every
// message handed over, every row that is missing reported as a failure, no
// row twice, an alert only for a stored row of grade 2 or more. The rows of
// `deletedPhase` (if any) were deleted by the fault itself, so neither they
// nor their alerts count.
void ExpectNothingLostSilently(const testsupport::ProcessResult& run, const testdb::TestDbSettings& settings,
                               const std::string& alertsPath, uint64_t messages, uint64_t deletedMessages = 0,
                               const std::string& deletedPhase = "") {
  EXPECT_EQ(run.err.find("handler threw"), std::string::npos) << run.err;
  const RunSummary summary = ParseSummary(run.err);
  // Without the spool every reported failure is a lost log, and a lost log
  // fails the run.
  EXPECT_EQ(summary.lost, summary.databaseFailures) << run.err;
  ASSERT_EQ(run.status, summary.lost > 0 ? 1 : 0) << run.err;
  ASSERT_EQ(summary.messages, messages) << run.err;
  const uint64_t rows = RowCount(settings);
  EXPECT_LE(rows, messages - deletedMessages);
  EXPECT_GE(rows + summary.databaseFailures, messages - deletedMessages) << "rows lost without a failure report";
  testdb::CRawConnection connection(settings);
  EXPECT_EQ(connection.QueryValue("SELECT COUNT(DISTINCT Id) FROM SecLog011103"), std::to_string(rows));

  const std::vector<nlohmann::json> alerts = JsonLines(testsupport::ReadFile(alertsPath));
  EXPECT_EQ(alerts.size(), summary.alerts);
  const auto deletedAlerts = static_cast<size_t>(std::count_if(
      alerts.begin(), alerts.end(), [&](const nlohmann::json& alert) { return alert.at("MachineGroupID") == deletedPhase; }));
  std::set<std::string> alertedIds;
  for (const nlohmann::json& alert : alerts) {
    if (alert.at("MachineGroupID") != deletedPhase) alertedIds.insert(alert.at("Id").get<std::string>());
  }
  EXPECT_EQ(alertedIds.size(), alerts.size() - deletedAlerts) << "an alert delivered twice";
  std::set<std::string> alertableIds;
  for (const testdb::Row& row : connection.Query("SELECT Id FROM SecLog011103 WHERE LogGrade >= 2")) {
    alertableIds.insert(row.at(0).value_or(""));
  }
  for (const std::string& id : alertedIds) EXPECT_EQ(alertableIds.count(id), 1u) << "alert " << id << " has no row";
  EXPECT_GE(alertedIds.size() + summary.databaseFailures, alertableIds.size()) << "a stored row of grade 2 was not alerted";
}

uint64_t AlertsOfPhase(const std::string& alertsPath, const std::string& phase) {
  uint64_t alerts = 0;
  for (const nlohmann::json& alert : JsonLines(testsupport::ReadFile(alertsPath))) {
    if (alert.at("MachineGroupID") == phase) ++alerts;
  }
  return alerts;
}

struct ServerFault {
  const char* name;
  std::function<void(testdb::CScratchServer&)> inject;
  std::function<void(testdb::CScratchServer&)> repair; // returns once the server accepts connections
  std::chrono::seconds minimumDuration;
};

void PrintTo(const ServerFault& fault, std::ostream* out) { *out << fault.name; }

class ServerFaultDuringReplay : public ::testing::TestWithParam<ServerFault> {};

// Records handed over before, during and after the fault, in whole batches.
// The replay is mid-way when the fault strikes: the host holds up to 4 batches
// per thread in its queue, so thousands of records are still on their way.
TEST_P(ServerFaultDuringReplay, NothingIsLostSilentlyAndEverythingAfterIsStored) {
  const ServerFault& fault = GetParam();
  constexpr uint64_t BEFORE = 100 * HOST_BATCH;
  constexpr uint64_t DURING = 10 * HOST_BATCH;
  constexpr uint64_t AFTER = 50 * HOST_BATCH;
  testdb::CScratchServer server(std::string("rel-") + fault.name);
  const testdb::TestDbSettings& settings = server.Settings();
  CHostTree tree;
  tree.WriteSettingsFor(settings);
  const std::string alertsPath = tree.Scratch("alerts.jsonl");
  CHostProcess host(tree, {"run", "--threads", std::to_string(THREADS), "--alerts", alertsPath, "-"});

  host.Write(PhaseRecords("before", 0, BEFORE));
  const uint64_t rowsAtFault = RowCount(settings);
  const auto faultStart = std::chrono::steady_clock::now();
  fault.inject(server);
  EXPECT_GT(rowsAtFault, 0u);
  EXPECT_LT(rowsAtFault, BEFORE) << "the fault came after the replay, not in its middle";

  // Workers that wait on a frozen server stop taking records; the writer must
  // not hold up the repair.
  std::string duringError;
  std::thread during([&host, &duringError] {
    try {
      host.Write(PhaseRecords("during", BEFORE, DURING));
    } catch (const std::exception& error) {
      duringError = error.what();
    }
  });
  bool bReported = false;
  try {
    bReported = host.AwaitError(FAILURE_SHOWN, fault.minimumDuration + 120s);
    std::this_thread::sleep_until(faultStart + fault.minimumDuration);
    fault.repair(server);
  } catch (...) {
    host.Kill(); // so that the writer returns
    during.join();
    throw;
  }
  const auto faultDuration = std::chrono::steady_clock::now() - faultStart;
  during.join();
  ASSERT_EQ(duringError, "");
  EXPECT_TRUE(bReported) << host.ErrorSoFar();

  host.Write(PhaseRecords("after", BEFORE + DURING, AFTER));
  const testsupport::ProcessResult run = host.Finish(HOST_TIMEOUT);
  ExpectNothingLostSilently(run, settings, alertsPath, BEFORE + DURING + AFTER);
  const RunSummary summary = ParseSummary(run.err);
  EXPECT_GT(summary.databaseFailures, 0u);
  EXPECT_EQ(RowCount(settings, "MachineGroupID = 'after'"), AFTER) << run.err;
  EXPECT_EQ(AlertsOfPhase(alertsPath, "after"), AlertingRecords(BEFORE + DURING, AFTER));
  std::cout << "[ measured ] " << fault.name << ": " << BEFORE + DURING + AFTER << " messages, fault for "
            << std::chrono::duration<double>(faultDuration).count() << " s, " << summary.databaseFailures
            << " failures reported (connect " << summary.connectFailures << ", insert " << summary.insertFailures
            << "), " << RowCount(settings) << " rows stored\n";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ServerFaultDuringReplay,
    ::testing::Values(
        ServerFault{"killed",
                    [](testdb::CScratchServer& server) { server.Kill(); },
                    [](testdb::CScratchServer& server) { server.Start(); }, 0s},
        // Frozen for longer than the read timeout, so that the workers waiting
        // on it give up, report, and try again while it is still frozen.
        ServerFault{"frozen",
                    [](testdb::CScratchServer& server) { server.Freeze(); },
                    [](testdb::CScratchServer& server) {
                      server.Resume();
                      AwaitAcceptingConnections(server.Settings());
                    },
                    READ_TIMEOUT + 5s}),
    [](const ::testing::TestParamInfo<ServerFault>& fault) { return std::string(fault.param.name); });

// A server that is set up wrongly. The SQL runs as the server's administrator;
// `@user` stands for the test user's account.
struct SetupFault {
  const char* name;
  std::string breakSql;
  std::string repairSql;
  std::string failureShown;
  bool bWhileRunning; // broken after the host has stored rows, else before it starts
  bool bLosesRows;    // the fault itself deletes the rows stored before it
};

std::string Schema() {
  std::ifstream file(QUARVELIN_SCHEMA_PATH);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string WithUser(std::string sql, const std::string& user) {
  for (size_t at = sql.find("@user"); at != std::string::npos; at = sql.find("@user", at)) {
    sql.replace(at, 5, "'" + user + "'@'127.0.0.1'");
  }
  return sql;
}

void PrintTo(const SetupFault& fault, std::ostream* out) { *out << fault.name; }

class BrokenSetup : public ::testing::TestWithParam<SetupFault> {};

TEST_P(BrokenSetup, FailsClearlyAndRecoversOnceRepaired) {
  const SetupFault& fault = GetParam();
  constexpr uint64_t BEFORE = 10 * HOST_BATCH;
  constexpr uint64_t BROKEN = 10 * HOST_BATCH;
  constexpr uint64_t AFTER = 10 * HOST_BATCH;
  testdb::CScratchServer server(std::string("rel-") + fault.name);
  const testdb::TestDbSettings& settings = server.Settings();
  CHostTree tree;
  tree.WriteSettingsFor(settings);
  const std::string alertsPath = tree.Scratch("alerts.jsonl");
  const uint64_t before = fault.bWhileRunning ? BEFORE : 0;

  if (!fault.bWhileRunning) reliability::AdminSql(settings, WithUser(fault.breakSql, settings.user));
  CHostProcess host(tree, {"run", "--threads", "4", "--alerts", alertsPath, "-"});
  if (fault.bWhileRunning) {
    host.Write(PhaseRecords("before", 0, before));
    for (int attempt = 0; attempt < 600 && RowCount(settings) < before; ++attempt) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(RowCount(settings), before) << host.ErrorSoFar();
    reliability::AdminSql(settings, WithUser(fault.breakSql, settings.user));
  }
  host.Write(PhaseRecords("broken", before, BROKEN));
  EXPECT_TRUE(host.AwaitError(fault.failureShown, 120s)) << host.ErrorSoFar();
  reliability::AdminSql(settings, WithUser(fault.repairSql, settings.user));
  // A connection whose connects failed waits up to 2 s before its next
  // attempt, and rows meanwhile fail at once: the next phase starts after that.
  std::this_thread::sleep_for(3s);
  host.Write(PhaseRecords("after", before + BROKEN, AFTER));
  const testsupport::ProcessResult run = host.Finish(HOST_TIMEOUT);

  ExpectNothingLostSilently(run, settings, alertsPath, before + BROKEN + AFTER, fault.bLosesRows ? before : 0,
                            fault.bLosesRows ? "before" : "");
  const RunSummary summary = ParseSummary(run.err);
  // None of these faults lets a failed statement commit: the counts are exact.
  EXPECT_GE(summary.databaseFailures, 1u);
  EXPECT_LE(summary.databaseFailures, BROKEN) << "a failure outside the broken phase";
  EXPECT_EQ(RowCount(settings, "MachineGroupID = 'before'"), fault.bLosesRows ? 0 : before);
  EXPECT_EQ(RowCount(settings, "MachineGroupID = 'broken'"), BROKEN - summary.databaseFailures);
  EXPECT_EQ(RowCount(settings, "MachineGroupID = 'after'"), AFTER) << run.err;
  EXPECT_EQ(AlertsOfPhase(alertsPath, "after"), AlertingRecords(before + BROKEN, AFTER));
  std::cout << "[ measured ] " << fault.name << ": " << summary.databaseFailures << " failures reported (connect "
            << summary.connectFailures << ", insert " << summary.insertFailures << ")\n";
}

const std::string RENAME_USER_AWAY = "RENAME USER @user TO 'away'@'127.0.0.1'";
const std::string RENAME_USER_BACK = "RENAME USER 'away'@'127.0.0.1' TO @user";
const std::string TABLE_AWAY = "RENAME TABLE seclog.SecLog011103 TO seclog.SecLog011103_away";
const std::string TABLE_BACK = "RENAME TABLE seclog.SecLog011103_away TO seclog.SecLog011103";
const std::string DROP_DATABASE = "DROP DATABASE seclog";

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenSetup,
    ::testing::Values(SetupFault{"login_refused", RENAME_USER_AWAY, RENAME_USER_BACK, CONNECT_FAILURE, false, false},
                      SetupFault{"table_missing", TABLE_AWAY, TABLE_BACK, INSERT_FAILURE, false, false},
                      SetupFault{"table_taken_away", TABLE_AWAY, TABLE_BACK, INSERT_FAILURE, true, false},
                      SetupFault{"database_missing", DROP_DATABASE, Schema(), CONNECT_FAILURE, false, false},
                      SetupFault{"database_dropped", DROP_DATABASE, Schema(), INSERT_FAILURE, true, true}),
    [](const ::testing::TestParamInfo<SetupFault>& fault) { return std::string(fault.param.name); });

} // namespace
