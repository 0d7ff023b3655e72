// The reference host, deployed in a tree of its own, replays records through
// the built module into real MariaDB servers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/ChangeRecords.h"
#include "tests/support/HostOutput.h"
#include "tests/support/HostTree.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TestDatabase.h"

namespace {

using testsupport::CHostTree;
using testsupport::PortInUse;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::RunToEnd;
using testsupport::WriteFile;

using nlohmann::json;

const std::string SAMPLES = QUARVELIN_SAMPLES;

// A missing field reads as empty text, so samples may leave fields out. A field that is present
// but not a string makes the JSON library throw, which fails the test.
std::string Text(const json& record, const char* field) { return record.value(field, std::string()); }

// The rows of the server's SecLog011103 by Id, each column by name.
std::map<std::string, std::map<std::string, std::string>> RowsById(const testdb::TestDbSettings& settings) {
  static const char* const COLUMN_NAMES[] = {"Id",         "MachineID",  "MachineGroupID", "MachineIP",
                                         "IntIP",      "UserId",     "UserGroupId",    "ModProject",
                                         "ModType",    "ModDetails", "LogGrade",       "AddTime"};
  std::string select = "SELECT ";
  // The comma is left out after the column at index 11, the last of the twelve. Adding or removing
  // a column means changing that index too, or the SELECT is malformed.
  for (const char* column : COLUMN_NAMES) select += std::string(column) + (column == COLUMN_NAMES[11] ? "" : ", ");
  testdb::CRawConnection connection(settings);
  std::map<std::string, std::map<std::string, std::string>> rows;
  for (const testdb::Row& row : connection.Query(select + " FROM SecLog011103")) {
    std::map<std::string, std::string> values;
    // The values arrive in the order of the SELECT list, so one index serves both arrays. NULL
    // becomes empty text, and the callers cannot tell the two apart.
    for (size_t index = 0; index < std::size(COLUMN_NAMES); ++index) values[COLUMN_NAMES[index]] = row[index].value_or("");
    // A repeated Id overwrites the earlier row, so duplicates make the map smaller than the table;
    // the caller's size check then fails.
    rows[values["Id"]] = values;
  }
  return rows;
}

uint64_t RowCount(const testdb::TestDbSettings& settings) {
  testdb::CRawConnection connection(settings);
  return std::stoull(connection.QueryValue("SELECT COUNT(*) FROM SecLog011103").value_or("0"));
}

void ExpectNoPassword(const std::string& password, const std::vector<std::string>& outputs) {
  // An empty password would be found at position 0 of any output, so the search only has meaning
  // for a real one. The assertion leaves this helper, not the calling test.
  ASSERT_FALSE(password.empty());
  for (const std::string& output : outputs) EXPECT_EQ(output.find(password), std::string::npos) << output;
}

// Every sample becomes one row holding its values; every stored sample of
// grade 2 or more becomes one alert that names its row.
TEST(HostReplay, SamplesBecomeRowsAndAlerts) {
  testdb::CScratchServer server("e2e-samples");
  CHostTree deployment;
  deployment.WriteSettingsFor(server.Settings());
  const std::string alertsPath = deployment.Scratch("alerts.jsonl");
  const std::string tracePath = deployment.Scratch("trace.log");

  // With four threads the rows may be stored in any order, so everything below matches rows and
  // samples by value and never by position.
  const ProcessResult run =
      deployment.Run({"run", "--threads", "4", "--alerts", alertsPath, "--trace-log", tracePath, SAMPLES});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("module Quarvelin (硬件变更信息日志分析处理模块)"), std::string::npos) << run.err;

  const std::vector<json> samples = JsonLines(ReadFile(SAMPLES));
  std::map<std::string, json> samplesByTime;
  size_t alertingSamples = 0;
  for (const json& sample : samples) {
    // The Id is not part of the sample, so AddTime serves as the key between a sample and its row.
    // That only works while the times are unique, which the size comparison after the loop
    // enforces.
    samplesByTime[Text(sample, "AddTime")] = sample;
    if (sample.value("LogGrade", 0) >= 2) ++alertingSamples;
  }
  ASSERT_EQ(samplesByTime.size(), samples.size()) << "the samples' AddTime values tell them apart";
  // The samples have to contain both kinds, alerting and not alerting; otherwise a host that
  // alerts on everything or on nothing could pass.
  ASSERT_GT(alertingSamples, 0u);
  ASSERT_LT(alertingSamples, samples.size());

  const RunSummary summary = ParseSummary(run.err);
  EXPECT_EQ(summary.messages, samples.size());
  EXPECT_EQ(summary.alerts, alertingSamples);
  EXPECT_EQ(summary.databaseFailures, 0u) << run.err;

  const auto rows = RowsById(server.Settings());
  ASSERT_EQ(rows.size(), samples.size());
  const std::regex idShape("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  // The raw string needs its own delimiter because the pattern contains a parenthesis followed by
  // a quote, which would end a plain one. Only details that begin with such an item, with the two
  // attributes in this order, match.
  const std::regex plainItem(R"re(^<Item ChangType="(\d+)" ChangProject="(\d+)">)re");
  for (const auto& [id, row] : rows) {
    SCOPED_TRACE(row.at("AddTime"));
    EXPECT_TRUE(std::regex_match(id, idShape)) << id;
    // Checked before the lookup, since operator[] would quietly add an empty sample for an unknown
    // time and the comparisons would run against that.
    ASSERT_EQ(samplesByTime.count(row.at("AddTime")), 1u);
    const json& sample = samplesByTime[row.at("AddTime")];
    for (const char* field : {"MachineID", "MachineGroupID", "MachineIP", "UserId", "UserGroupId", "ModDetails"}) {
      EXPECT_EQ(row.at(field), Text(sample, field)) << field;
    }
    EXPECT_EQ(row.at("LogGrade"), std::to_string(sample.value("LogGrade", 0)));
    in_addr address{};
    if (inet_pton(AF_INET, Text(sample, "MachineIP").c_str(), &address) == 1) {
      EXPECT_EQ(row.at("IntIP"), std::to_string(ntohl(address.s_addr)));
    }
    std::smatch item;
    const std::string details = Text(sample, "ModDetails");
    // Group 1 is the type and group 2 the project: ChangType="2" ChangProject="6" must give
    // ModType 2 and ModProject 6. Empty details must give 0 for both, and details of another shape
    // are left uncompared here.
    if (std::regex_search(details, item, plainItem)) {
      EXPECT_EQ(row.at("ModType"), item[1].str());
      EXPECT_EQ(row.at("ModProject"), item[2].str());
    } else if (details.empty()) {
      EXPECT_EQ(row.at("ModType"), "0");
      EXPECT_EQ(row.at("ModProject"), "0");
    }
  }

  const std::vector<json> alerts = JsonLines(ReadFile(alertsPath));
  ASSERT_EQ(alerts.size(), alertingSamples);
  std::set<std::string> alertedIds;
  for (const json& alert : alerts) {
    const std::string id = alert.at("Id").get<std::string>();
    SCOPED_TRACE(id);
    ASSERT_EQ(rows.count(id), 1u) << "an alert names a stored row";
    alertedIds.insert(id);
    // The sample is reached through the stored row and not through the alert's own AddTime,
    // because that field is itself among those being checked.
    const json& sample = samplesByTime[rows.at(id).at("AddTime")];
    EXPECT_GE(alert.at("LogGrade").get<int>(), 2);
    EXPECT_EQ(alert.at("LogGrade"), sample.value("LogGrade", 0));
    EXPECT_EQ(alert.at("ExtraValue"), sample.value("ExtraValue", 0));
    for (const char* field : {"AddTime", "MachineIP", "MachineID", "ExtraText1", "MachineGroupID", "UserId",
                              "UserGroupId", "ExtraText2"}) {
      EXPECT_EQ(alert.at(field).get<std::string>(), Text(sample, field)) << field;
    }
  }
  // Equal sizes mean no row was alerted twice. Together with the alert count and the grade check,
  // this makes alerts and alerting samples match one to one.
  EXPECT_EQ(alertedIds.size(), alerts.size());

  const std::string trace = ReadFile(tracePath);
  // The start of loading and the end of unloading must both be in the log, which shows that the
  // module was also shut down in order before the host exited.
  EXPECT_NE(trace.find("[Base LoadModuleData] Begin."), std::string::npos);
  EXPECT_NE(trace.find("[Base UnLoadModuleData] End."), std::string::npos);
  ExpectNoPassword(server.Settings().password, {run.out, run.err, ReadFile(alertsPath), trace});
}

// The settings file names only the server; the user and the password come
// from the deployment's environment, and without them nothing is stored.
TEST(HostReplay, CredentialsFallBackToTheEnvironment) {
  testdb::CScratchServer server("e2e-env");
  const testdb::TestDbSettings& settings = server.Settings();
  CHostTree deployment;
  deployment.WriteSettings({{"addr", settings.host}, {"port", std::to_string(settings.port)}});
  const std::map<std::string, std::string> credentials = {{"QUARVELIN_DB_USER", settings.user},
                                                          {"QUARVELIN_DB_PASSWORD", settings.password}};

  // This run comes first so that the table must still be empty after it. The later count then
  // belongs to the run with credentials alone, and equals the samples exactly once.
  const ProcessResult without = deployment.Run({"run", SAMPLES});
  ASSERT_EQ(without.status, 1) << without.err; // every log lost
  EXPECT_EQ(ParseSummary(without.err).connectFailures, JsonLines(ReadFile(SAMPLES)).size()) << without.err;
  EXPECT_EQ(RowCount(settings), 0u);

  const ProcessResult with = deployment.Run({"run", "--threads", "2", SAMPLES}, credentials);
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(ParseSummary(with.err).databaseFailures, 0u) << with.err;
  EXPECT_EQ(RowCount(settings), JsonLines(ReadFile(SAMPLES)).size());
  ExpectNoPassword(settings.password, {without.out, without.err, with.out, with.err});
}

// Held while a test uses the module's built-in port: test runs of several
// builds on one machine take that port in turn instead of racing for it
// between the check that it is free and the server's start.
class CDefaultPortTurn {
public:
  // The call to flock waits until another holder lets go. O_CLOEXEC matters because the lock
  // belongs to the open file: a database server started during the test would otherwise inherit it
  // and keep the turn after this process closed its descriptor.
  CDefaultPortTurn() : m_nFile(open("/tmp/quarvelin-default-port.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
    if (m_nFile < 0 || flock(m_nFile, LOCK_EX) != 0) throw std::runtime_error("no lock on the default port's turn");
  }
  // Closing the descriptor gives up the lock. The file itself stays, so that later runs lock the
  // same one; removing it could let two runs hold locks on different files of the same name.
  ~CDefaultPortTurn() { close(m_nFile); }
  CDefaultPortTurn(const CDefaultPortTurn&) = delete;
  CDefaultPortTurn& operator=(const CDefaultPortTurn&) = delete;

private:
  int m_nFile;
};

// A server on the module's built-in address and port, of this test's own.
class CDefaultPortServer {
public:
  // Has to equal the port the module falls back to without settings; the test below also expects
  // this number in the output of the check subcommand.
  static constexpr int PORT = 56788;

  CDefaultPortServer() {
    const char* fixtureFile = std::getenv("QUARVELIN_TEST_DB");
    if (!fixtureFile) throw std::runtime_error("QUARVELIN_TEST_DB is not set");
    const std::string fixtureDirectory = std::filesystem::path(fixtureFile).parent_path().string();
    // The process id keeps the directories of test runs on the same fixture apart.
    m_strDirectory = fixtureDirectory + "/more/e2e-default-port-" + std::to_string(getpid());
    std::filesystem::create_directories(m_strDirectory);
    // The port lies in Linux's range for outgoing connections, so a client
    // anywhere on the machine may hold it as its local port while its
    // connection lasts, and for a minute after it closed first (TIME_WAIT,
    // which the server's bind does not pass). A start refused for that is
    // tried again until that minute is over; only then does the port count
    // as taken.
    const auto giveUpAt = std::chrono::steady_clock::now() + PORT_WAIT;
    // A start ends the loop in one of three ways: success, an error other than a port in use,
    // which throws at once, or the deadline. The deadline is tested after an attempt, so at least
    // one is made; with quick refusals, 70 seconds at 5-second steps allow about fifteen.
    for (;;) {
      const ProcessResult started =
          RunToEnd(QUARVELIN_DB_SCRIPT, {"start", "--fresh", m_strDirectory, std::to_string(PORT)});
      if (started.status == 0) break;
      if (started.err.find("is in use") == std::string::npos) {
        throw std::runtime_error("scripts/db start failed: " + started.err);
      }
      if (std::chrono::steady_clock::now() >= giveUpAt) {
        // The settings stay at their defaults on this path, so a caller must ask PortTaken()
        // before using Settings().
        m_bPortTaken = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::seconds(5));
    }
    m_settings = testdb::ReadSettingsFile(m_strDirectory + "/connection");
  }
  ~CDefaultPortServer() {
    // The server is stopped before its directory is deleted, since it keeps its files there. The
    // error code overload keeps a failed removal from throwing out of the destructor.
    RunToEnd(QUARVELIN_DB_SCRIPT, {"stop", m_strDirectory});
    std::error_code ignored;
    std::filesystem::remove_all(m_strDirectory, ignored);
  }
  const testdb::TestDbSettings& Settings() const { return m_settings; }
  // True when no server could be started because the port stayed in use.
  bool PortTaken() const { return m_bPortTaken; }

private:
  // Ten seconds more than the minute a closed connection can hold the port.
  static constexpr std::chrono::seconds PORT_WAIT{70};

  std::string m_strDirectory;
  testdb::TestDbSettings m_settings;
  bool m_bPortTaken = false;
};

// No settings file at all: the built-in address and port and the
// environment's credentials reach the server.
TEST(HostReplay, WithoutASettingsFileEveryValueFallsBack) {
  // Declared before the server and therefore destroyed after it: the port is free again by the
  // time the next test run gets its turn.
  const CDefaultPortTurn turn;
  // This finds only a program that accepts connections. A client using the number as its local
  // port is not seen here and shows up when the server fails to start, hence the second skip
  // below.
  if (PortInUse(CDefaultPortServer::PORT)) {
    GTEST_SKIP() << "127.0.0.1:" << CDefaultPortServer::PORT << " is taken by another program";
  }
  CDefaultPortServer server;
  if (server.PortTaken()) {
    GTEST_SKIP() << "127.0.0.1:" << CDefaultPortServer::PORT << " stayed in use by another socket";
  }
  CHostTree deployment;
  deployment.RemoveSettings();
  const std::map<std::string, std::string> credentials = {{"QUARVELIN_DB_USER", server.Settings().user},
                                                          {"QUARVELIN_DB_PASSWORD", server.Settings().password}};

  // The check subcommand shows where each value comes from before the run proves that those values
  // work. Without it, a stray settings file with the right values would go unnoticed.
  const ProcessResult check = deployment.Run({"check"}, credentials);
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("(not found: every value is a fallback)"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("port           56788  fallback"), std::string::npos) << check.out;

  const ProcessResult run = deployment.Run({"run", SAMPLES}, credentials);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ParseSummary(run.err).databaseFailures, 0u) << run.err;
  EXPECT_EQ(RowCount(server.Settings()), JsonLines(ReadFile(SAMPLES)).size());
  ExpectNoPassword(server.Settings().password, {check.out, check.err, run.out, run.err});
}

// Eight workers, each with its own connection, store every one of 100,000
// generated records.
TEST(HostReplay, HundredThousandGeneratedRecordsOnEightThreads) {
  constexpr uint64_t COUNT = 100000;
  testdb::CScratchServer server("e2e-volume");
  CHostTree deployment;
  deployment.WriteSettingsFor(server.Settings());
  const ProcessResult generated = deployment.Run({"generate", "--count", std::to_string(COUNT), "--seed", "11"});
  ASSERT_EQ(generated.status, 0) << generated.err;
  const std::string recordsPath = deployment.Scratch("records.jsonl");
  WriteFile(recordsPath, generated.out);
  uint64_t alerting = 0;
  // Counts the expected alerts straight from the text, without parsing 100,000 records. The
  // searched key is 11 characters long, so at + 11 is the first digit of the grade; comparing that
  // one character relies on one-digit grades with no space after the colon.
  for (size_t at = generated.out.find("\"LogGrade\":"); at != std::string::npos;
       at = generated.out.find("\"LogGrade\":", at + 1)) {
    if (generated.out[at + 11] >= '2') ++alerting;
  }

  // Opened before the first reading and kept for the second, so the observer's own connection does
  // not appear in the difference.
  testdb::CRawConnection observer(server.Settings());
  const auto connections = [&observer] {
    const testdb::Row row = observer.Query("SHOW GLOBAL STATUS LIKE 'Connections'").at(0);
    return std::stoull(row.at(1).value_or("0"));
  };
  const uint64_t connectionsBefore = connections();
  const std::string alertsPath = deployment.Scratch("alerts.jsonl");
  const ProcessResult run = deployment.Run({"run", "--threads", "8", "--alerts", alertsPath, recordsPath});
  ASSERT_EQ(run.status, 0) << run.err;
  const RunSummary summary = ParseSummary(run.err);
  EXPECT_EQ(summary.messages, COUNT);
  EXPECT_EQ(summary.databaseFailures, 0u) << run.err;
  EXPECT_EQ(summary.alerts, alerting);
  // Has to be read before RowCount below, which opens another connection and would make the
  // difference 9. A worker that reconnected even once would also exceed 8.
  EXPECT_EQ(connections() - connectionsBefore, 8u) << "one connection per worker, opened once";
  EXPECT_EQ(RowCount(server.Settings()), COUNT);
  EXPECT_EQ(JsonLines(ReadFile(alertsPath)).size(), alerting);
  // The time is only printed. No limit is asserted, so a slow machine does not fail the test.
  std::cout << "[ measured ] " << COUNT << " records on 8 threads in " << summary.seconds << " s\n";
}

} // namespace
