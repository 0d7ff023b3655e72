// Eight workers, each with its own connection, replay a large generated load
// through the deployed host: every message becomes one row, every stored row
// of grade 2 or more exactly one alert, and nothing fails. Built with a
// sanitizer, the same run with fewer messages must leave no report.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/reliability/ReplayChecks.h"
#include "tests/support/HostOutput.h"
#include "tests/support/HostTree.h"
#include "tests/support/TestDatabase.h"

namespace {

// The generated file is the reference for the whole run: the test counts the records of grade 2 or
// more in it before the host starts, then holds three results against that count and MESSAGES.
// These are the host's own summary, the rows in SecLog011103 and the lines of the alerts file. The
// host must have finished before any of them is read, and the connection counter needs a reading
// on each side of the run.
constexpr uint64_t MESSAGES = QUARVELIN_LOAD_MESSAGES;
constexpr unsigned THREADS = 8;

// The server answers with one row of name and value, so the number is in column 1. The counter
// covers the whole server and rises with each connection attempt, so only a difference between two
// readings is meaningful.
uint64_t GlobalConnections(testdb::CRawConnection& observer) {
  const testdb::Row row = observer.Query("SHOW GLOBAL STATUS LIKE 'Connections'").at(0);
  return std::stoull(row.at(1).value_or("0"));
}

TEST(ConcurrentLoad, EightConnectionsStoreEveryMessageAndAlertEveryGradeTwo) {
  testdb::CScratchServer server("rel-load");
  const testdb::TestDbSettings& settings = server.Settings();
  testsupport::CHostTree tree;
  tree.WriteSettingsFor(settings);
  const std::string recordsPath = tree.Scratch("records.jsonl");
  const testsupport::ProcessResult generated = testsupport::RunToEnd(
      tree.Host(), {"generate", "--count", std::to_string(MESSAGES), "--seed", "9"}, "/dev/null", {}, recordsPath);
  ASSERT_EQ(generated.status, 0) << generated.err;
  uint64_t alerting = 0;
  {
    std::ifstream records(recordsPath);
    std::string line;
    while (std::getline(records, line)) {
      // A record without LogGrade counts as grade 0; grades 0, 1, 2, 3 would add two.
      if (nlohmann::json::parse(line).value("LogGrade", 0) >= 2) ++alerting;
    }
  }
  // With no alerting record, or nothing but alerting ones, the later checks could not tell whether
  // the host filters by grade.
  ASSERT_GT(alerting, 0u);
  ASSERT_LT(alerting, MESSAGES);

  // Opened before the first reading, so the observer's own connection is not part of the
  // difference.
  testdb::CRawConnection observer(settings);
  const uint64_t connectionsBefore = GlobalConnections(observer);
  const std::string alertsPath = tree.Scratch("alerts.jsonl");
  testsupport::CHostProcess host(
      tree, {"run", "--threads", std::to_string(THREADS), "--alerts", alertsPath, recordsPath});
  const testsupport::ProcessResult run = host.Finish(std::chrono::seconds(1200));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(reliability::HasSanitizerReport(run.err)) << run.err;
  const RunSummary summary = ParseSummary(run.err);
  EXPECT_EQ(summary.messages, MESSAGES);
  EXPECT_EQ(summary.databaseFailures, 0u) << run.err;
  EXPECT_EQ(summary.alerts, alerting);
  EXPECT_EQ(GlobalConnections(observer) - connectionsBefore, THREADS) << "one connection per worker, opened once";

  EXPECT_EQ(reliability::RowCount(settings), MESSAGES);
  // One record stored twice and another lost would still give MESSAGES rows, but one distinct Id
  // fewer.
  EXPECT_EQ(observer.QueryValue("SELECT COUNT(DISTINCT Id) FROM SecLog011103"), std::to_string(MESSAGES));
  std::set<std::string> alertableIds;
  for (const testdb::Row& row : observer.Query("SELECT Id FROM SecLog011103 WHERE LogGrade >= 2")) {
    alertableIds.insert(row.at(0).value_or(""));
  }
  std::set<std::string> alertedIds;
  std::ifstream alerts(alertsPath);
  std::string line;
  // Counted apart from the set, which swallows duplicates: an Id alerted twice leaves the sets
  // equal but adds a line.
  uint64_t alertLines = 0;
  while (std::getline(alerts, line)) {
    ++alertLines;
    alertedIds.insert(nlohmann::json::parse(line).at("Id").get<std::string>());
  }
  EXPECT_EQ(alertLines, alerting);
  EXPECT_TRUE(alertedIds == alertableIds) << alertedIds.size() << " alerted ids, " << alertableIds.size()
                                          << " rows of grade 2 or more";
  std::cout << "[ measured ] " << MESSAGES << " messages on " << THREADS << " threads in " << summary.seconds
            << " s (" << static_cast<double>(MESSAGES) / summary.seconds << " messages/s), " << alerting
            << " alerts\n";
}

} // namespace
