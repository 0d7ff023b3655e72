// How the deployed host deals with input, modules and databases it cannot use.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/ChangeRecords.h"
#include "host/FixedText.h"
#include "tests/support/HostOutput.h"
#include "tests/support/HostTree.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/NotReadyServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestHost.h"

namespace {

using testsupport::CHostTree;
using testsupport::ClosedPort;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The path comes from a build-time macro. The tests both hand it to the host and read it
// themselves, so expected counts follow the sample file when records are added or removed.
const std::string SAMPLES = QUARVELIN_SAMPLES;

// Opens a connection of its own for each call, so it sees what the host process has committed. An
// absent value counts as zero, while text that is not a number would make stoull throw.
uint64_t RowCount(const testdb::TestDbSettings& settings) {
  testdb::CRawConnection connection(settings);
  return std::stoull(connection.QueryValue("SELECT COUNT(*) FROM SecLog011103").value_or("0"));
}

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa". The text must therefore be specific enough not to match inside itself.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A named file is read through before the module loads, so a bad record in it
// stores nothing; standard input streams, so the records before it are stored.
TEST(HostInput, AnUnusableRecordStopsTheRun) {
  testdb::CScratchServer server("e2e-input");
  CHostTree deployment;
  deployment.WriteSettingsFor(server.Settings());
  const std::string path = deployment.Scratch("bad.jsonl");
  WriteFile(path, "{\"LogGrade\":2,\"UserId\":\"a\"}\n{\"LogGrade\":0}\n\n{\"LogGrade\":\"high\"}\n{\"LogGrade\":1}\n");

  const ProcessResult named = deployment.Run({"run", path});
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find(path + ":4: field \"LogGrade\": expected an integer, found a text"), std::string::npos)
      << named.err;
  EXPECT_EQ(named.err.find("module Quarvelin"), std::string::npos) << "the module was loaded: " << named.err;
  EXPECT_EQ(RowCount(server.Settings()), 0u);

  const ProcessResult streamed = deployment.Run({"run", "-"}, {}, path);
  EXPECT_EQ(streamed.status, 1);
  EXPECT_NE(streamed.err.find("<stdin>:4: field \"LogGrade\""), std::string::npos) << streamed.err;
  EXPECT_EQ(ParseSummary(streamed.err).messages, 2u) << streamed.err;
  EXPECT_EQ(RowCount(server.Settings()), 2u);
  EXPECT_EQ(JsonLines(streamed.out).size(), 1u) << "the grade-2 record's alert";
}

// Usage errors exit 2 and name the word at fault; nothing runs.
TEST(HostCommandLine, UsageErrorsExitTwoAndNameTheWord) {
  // Each case pairs the arguments with the text standard error must contain. 18446744073709551616
  // is 2^64, one more than a 64-bit unsigned value can hold, so it must be refused instead of
  // wrapping to 0; likewise -1 must not turn into a huge count. 100000001 lies one above the limit
  // for --count.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"frobnicate"}, "unknown subcommand 'frobnicate'"},
      {{}, "a subcommand is required"},
      {{"generate", "--count", "-1"}, "--count: '-1' is not a whole number"},
      {{"run", "--threads", "0", SAMPLES}, "--threads: 0 lies outside 1-256"},
      {{"run", "--threads", "abc", SAMPLES}, "--threads: 'abc' is not a number"},
      {{"run", "--drain", "-5", SAMPLES}, "--drain: '-5' is not a whole number of 0 or more"},
      {{"generate", "--seed", "-1", "--count", "1"}, "--seed: '-1' is not a whole number"},
      {{"generate", "--seed", "18446744073709551616", "--count", "1"},
       "--seed: 18446744073709551616 lies outside 0-18446744073709551615"},
      {{"generate", "--count", "18446744073709551616"}, "--count: 18446744073709551616 lies outside 0-100000000"},
      {{"generate", "--count", "100000001"}, "--count: 100000001 lies outside 0-100000000"},
      {{"run", "--bogus", SAMPLES}, "--bogus"},
      {{"check", "extra"}, "extra"},
  };
  CHostTree deployment;
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(message);
    const ProcessResult run = deployment.Run(arguments);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("quarvelin-host: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    // Standard output carries generated records or alerts that may be piped onwards, so a usage
    // error has to leave it empty and speak on standard error only.
    EXPECT_EQ(run.out, "");
  }
  // The counter-check: the same deployed host exits 0 for a valid call, so the 2s above come from
  // the arguments and not from a host that cannot start.
  EXPECT_EQ(deployment.Run({"--help"}).status, 0);
}

TEST(HostInput, AFolderIsAnInputErrorNotACrash) {
  CHostTree deployment;
  const std::string folder = deployment.Scratch("");
  // Raw bodies and JSON lines are asked for in different ways, so the folder is tried as both
  // kinds of input, and both must give the same message and an ordinary exit status of 1.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"run", "--binary", folder}, std::vector<std::string>{"run", folder}}) {
    const ProcessResult run = deployment.Run(arguments);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(folder + ": is a folder"), std::string::npos) << run.err;
  }
}

TEST(HostModule, AModuleThatCannotBeUsedIsNamed) {
  struct Case {
    std::string module;
    std::string message;
  };
  // The first file is opened but lacks the exports, and the message must list all five names. The
  // second path does not exist; its expected text stops after the colon because the rest is the
  // system loader's own wording.
  const Case cases[] = {
      {QUARVELIN_NOT_A_MODULE, std::string(QUARVELIN_NOT_A_MODULE) + " is not a processing module: it does not "
                                                                     "export LoadModuleData, UnLoadModuleData, "
                                                                     "GetDesc, GetName, GetModuleKey"},
      {"/nonexistent/Quarvelin.so", "cannot load module /nonexistent/Quarvelin.so: "},
  };
  CHostTree deployment;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    const ProcessResult run = deployment.Run({"run", "--module", c.module, SAMPLES});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// Every record still reaches the module, which reports each lost row; none is
// alerted.
TEST(HostDatabase, AnUnreachableServerIsCountedAndFailsTheRun) {
  CHostTree deployment;
  // With no listener on the port, the connection is refused at once instead of running into a
  // timeout. There is no spool section either, so a row that cannot be stored is counted as lost
  // and not as waiting.
  deployment.WriteSettings({{"addr", "127.0.0.1"}, {"port", std::to_string(ClosedPort())}, {"user", "nobody"}});
  const ProcessResult run = deployment.Run({"run", "--threads", "3", SAMPLES});
  ASSERT_EQ(run.status, 1) << run.err;
  const RunSummary summary = ParseSummary(run.err);
  const size_t samples = JsonLines(ReadFile(SAMPLES)).size();
  // Connect failures are expected per record and not per thread: with 3 threads and, say, 12
  // samples, messages, connect failures and lost rows must all be 12.
  EXPECT_EQ(summary.messages, samples);
  EXPECT_EQ(summary.connectFailures, samples);
  EXPECT_EQ(summary.lost, samples);
  EXPECT_EQ(summary.stored, 0u);
  EXPECT_EQ(summary.alerts, 0u);
  EXPECT_EQ(run.out, "") << "no alert without a stored row";
  EXPECT_NE(run.err.find("database failure reported by the module: InsertLog SecLog011103 连接数据库失败!\n"
                         "  reason: error 2002: Can't connect to server on '127.0.0.1'"),
            std::string::npos)
      << run.err;
}

// A user that may not insert: every insert fails. The first failures are shown
// with the server's reason; the trace log holds the reason of every one.
TEST(HostDatabase, EveryFailedInsertHasTheServersReason) {
  testdb::CScratchServer server("e2e-denied");
  CHostTree deployment;
  // Works on a copy, so the server's own settings stay as they are. Only the user changes; the
  // login still succeeds and the refusal comes at the INSERT, which is why insert failures are
  // counted below and not connect failures.
  testdb::TestDbSettings settings = server.Settings();
  settings.user = testdb::READER_USER;
  deployment.WriteSettingsFor(settings);
  const std::string traceLog = deployment.Scratch("trace.log");
  const ProcessResult run = deployment.Run({"run", "--trace-log", traceLog, SAMPLES});
  ASSERT_EQ(run.status, 1) << run.err; // every log lost
  const size_t samples = JsonLines(ReadFile(SAMPLES)).size();
  EXPECT_EQ(ParseSummary(run.err).insertFailures, samples) << run.err;
  const std::string reason = "error 1142: INSERT command denied to user 'quarvelin_reader'@'127.0.0.1' for table "
                             "`seclog`.`SecLog011103`";
  // Standard error shows at most five reasons: 3 samples give 3 of them, 12 samples give 5. The
  // template argument is needed because samples is a size_t and 5 an int. The trace log has no
  // such cap and must hold one line per sample.
  EXPECT_EQ(Occurrences(run.err, "  reason: " + reason), std::min<size_t>(samples, 5)) << run.err;
  const std::string log = ReadFile(traceLog);
  EXPECT_EQ(Occurrences(log, "debug SecLog011103 database " + reason), samples) << log;
  // The password was in use for this run, so neither the error output nor the trace log may repeat
  // it. An empty password would be found at position 0 and fail here.
  EXPECT_EQ(run.err.find(settings.password), std::string::npos);
  EXPECT_EQ(log.find(settings.password), std::string::npos);
}

// Rows the server cannot take for a setting (a refused login, a refused TLS
// handshake) are spooled as for a server that is away, but the run says what
// holds them and fails; once the setting is mended they are stored.
TEST(HostDatabase, RowsBehindASettingErrorAreSpooledNamedAndFailTheRun) {
  testdb::CScratchServer server("e2e-setting");
  const testdb::TestDbSettings& settings = server.Settings();
  const size_t samples = JsonLines(ReadFile(SAMPLES)).size();
  // The faults are added after the shared addr, port and user keys, so each case has to bring its
  // own pass key. The last member is the start of the error text expected after the fixed prefix.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> faults;
    std::string named;
  };
  // One character appended spoils the password. The second case logs in correctly but verifies the
  // server against a CA that did not sign its certificate; there only the client's error number is
  // compared, since the TLS library words the rest.
  const Case cases[] = {
      {"wrong password", {{"pass", settings.password + "x"}}, "1045: Access denied for user"},
      {"certificate of another CA", {{"pass", settings.password}, {"tls", "verify"}, {"ca", settings.otherCa}},
       "2026: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tree for each case gives it an empty spool, so the number of waiting rows can be
    // compared with the samples exactly. The database server is shared between the cases.
    CHostTree deployment;
    const std::string spool = deployment.Scratch("spool");
    std::vector<std::pair<std::string, std::string>> keys = {
        {"addr", settings.host}, {"port", std::to_string(settings.port)}, {"user", settings.user}};
    keys.insert(keys.end(), c.faults.begin(), c.faults.end());
    deployment.WriteSettings(keys);
    // The section is appended as text behind the keys already written. Its directory lies in the
    // scratch area, so the rows outlive the first host process.
    const std::string spoolSection = "[spool]\ndir=" + spool + "\n";
    WriteFile(deployment.SettingsPath(), ReadFile(deployment.SettingsPath()) + spoolSection);
    const ProcessResult refused = deployment.Run({"run", "--threads", "3", "--drain", "1", SAMPLES});
    EXPECT_EQ(refused.status, 1) << refused.err;
    const RunSummary summary = ParseSummary(refused.err);
    // Spooled and waiting both equal the samples, so every row was set aside and none has left the
    // spool yet. Nothing is lost, and still the exit status must be 1.
    EXPECT_EQ(summary.spooled, samples) << refused.err;
    EXPECT_EQ(summary.waiting, samples) << refused.err;
    EXPECT_EQ(summary.lost, 0u) << refused.err;
    EXPECT_NE(refused.err.find("behind setting error " + std::to_string(samples) + "\n"), std::string::npos)
        << refused.err;
    // Three threads and every row run into the same error, yet it may be reported just once.
    EXPECT_EQ(Occurrences(refused.err, "setting error reported by the module: " + c.named), 1u) << refused.err;
    EXPECT_EQ(refused.err.find(settings.password), std::string::npos);
    EXPECT_EQ(RowCount(settings), 0u);

    // The corrected settings name the same spool directory; with another one, the second run would
    // not find the rows left by the first.
    deployment.WriteSettingsFor(settings, spool);
    // No new records are given on standard input, so whatever is in the table afterwards came out
    // of the spool.
    const ProcessResult mended = deployment.Run({"run", "-"});
    EXPECT_EQ(mended.status, 0) << mended.err;
    EXPECT_EQ(mended.err.find("setting error"), std::string::npos) << mended.err;
    EXPECT_EQ(RowCount(settings), samples);
    // Empties the shared table, because the next case expects no rows after its refused run.
    testdb::CRawConnection(settings).Query("DELETE FROM SecLog011103");
  }
}

// The first server of addr logs clients in but is not ready for rows (a
// cluster node cut off from its peers): every thread finds that out once and
// stores on the next server; the node sees about one session per thread, not
// one or two per row.
TEST(HostDatabase, ANodeThatIsNotReadyIsPassedOverByEveryThread) {
  testdb::CScratchServer server("e2e-not-ready");
  const testdb::TestDbSettings& settings = server.Settings();
  const testdb::CNotReadyServer notReady;
  CHostTree deployment;
  const std::string records = deployment.Scratch("records.jsonl");
  constexpr int RECORDS = 4000;
  constexpr int THREADS = 8;
  WriteFile(records, deployment.Run({"generate", "--count", std::to_string(RECORDS)}).out);
  // The address list puts the node that is not ready first, so a thread meets it before the real
  // server. Each entry carries its own port, hence no port key.
  deployment.WriteSettings({{"addr", "127.0.0.1:" + std::to_string(notReady.Port()) + ",127.0.0.1:" +
                                         std::to_string(settings.port)},
                            {"user", settings.user},
                            {"pass", settings.password}});
  WriteFile(deployment.SettingsPath(),
            ReadFile(deployment.SettingsPath()) + "[spool]\ndir=" + deployment.Scratch("spool") + "\n");
  const ProcessResult run =
      deployment.Run({"run", "--threads", std::to_string(THREADS), "--alerts", "/dev/null", records});
  EXPECT_EQ(run.status, 0) << run.err;
  const RunSummary summary = ParseSummary(run.err);
  EXPECT_EQ(summary.stored, static_cast<uint64_t>(RECORDS)) << run.err;
  EXPECT_EQ(summary.lost, 0u) << run.err;
  EXPECT_EQ(RowCount(settings), static_cast<uint64_t>(RECORDS));
  // The lower bound proves that the node was tried at all; without it the upper bound would also
  // hold if it had been skipped from the start. With 4000 records, even one session per row would
  // far exceed the limit of 8 + 1 = 9.
  EXPECT_GE(notReady.Accepted(), 1);
  EXPECT_LE(notReady.Accepted(), THREADS + 1) << "the workers' connections and the spool's";
}

// Taking the array by reference lets the compiler deduce its width. Every unit is written, the
// last one included, so no terminator remains.
template <size_t Width>
void Fill(char16_t (&slot)[Width], char16_t unit) {
  for (char16_t& place : slot) place = unit;
}

// The string is built from the range and not from a C string, because raw bodies contain zero
// bytes that would otherwise cut the file short.
void WriteBody(const std::string& path, const std::vector<unsigned char>& body) {
  WriteFile(path, std::string(body.begin(), body.end()));
}

// Raw bodies as the log server receives them, one per file; a slot filled to
// its width without a terminator is read as its width minus one.
TEST(HostInput, RawBodiesAreReplayed) {
  testdb::CScratchServer server("e2e-binary");
  CHostTree deployment;
  deployment.WriteSettingsFor(server.Settings());

  ChangeLogRecord plain;
  // Zeroing the whole record leaves each slot that is not set below empty and terminated, instead
  // of holding stack contents that would end up in the body.
  std::memset(&plain, 0, sizeof plain);
  plain.LogGrade = 3;
  CopyToSlot(plain.AddTime, u"2024-03-04 10:00:00");
  CopyToSlot(plain.MachineIP, u"10.0.0.1");
  // The middle character lies outside the basic plane and takes two UTF-16 units but four bytes in
  // UTF-8, so the name only survives if the pair is converted as one character.
  CopyToSlot(plain.UserId, u"吉𠮷祥");
  ChangeLogRecord full;
  std::memset(&full, 0, sizeof full);
  full.LogGrade = 2;
  // Each slot gets a letter of its own. Reading past the end of one would bring in the letter of
  // its neighbour and fail the comparisons below.
  Fill(full.AddTime, u'T');
  Fill(full.MachineIP, u'9');
  Fill(full.MachineID, u'M');
  Fill(full.ExtraText1, u'E');
  Fill(full.MachineGroupID, u'G');
  Fill(full.UserId, u'U');
  Fill(full.UserGroupId, u'g');
  Fill(full.ExtraText2, u'X');
  const std::string plainPath = deployment.Scratch("plain.bin");
  const std::string fullPath = deployment.Scratch("full.bin");
  WriteBody(plainPath, MakeBody(plain, u"<Item ChangType=\"2\" ChangProject=\"6\"/>"));
  WriteBody(fullPath, MakeBody(full, u""));

  const ProcessResult run = deployment.Run({"run", "--binary", plainPath, fullPath});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ParseSummary(run.err).databaseFailures, 0u) << run.err;

  testdb::CRawConnection connection(server.Settings());
  // Sorting by grade fixes the order whichever body was stored first: row 0 is the full record
  // with grade 2, row 1 the plain one with grade 3.
  const std::vector<testdb::Row> rows =
      connection.Query("SELECT AddTime, MachineID, UserId, ModProject, ModType FROM SecLog011103 ORDER BY LogGrade");
  ASSERT_EQ(rows.size(), 2u);
  // Width minus one at work: 31 characters come from a slot of 32 units, 63 from one of 64, and
  // 575 in the alert below from one of 576.
  EXPECT_EQ(rows[0][0], std::string(31, 'T'));
  EXPECT_EQ(rows[0][1], std::string(63, 'M'));
  EXPECT_EQ(rows[0][2], std::string(63, 'U'));
  EXPECT_EQ(rows[1][0], "2024-03-04 10:00:00");
  EXPECT_EQ(rows[1][2], "吉𠮷祥");
  EXPECT_EQ(rows[1][3], "6");
  EXPECT_EQ(rows[1][4], "2");

  const std::vector<nlohmann::json> alerts = JsonLines(run.out);
  ASSERT_EQ(alerts.size(), 2u);
  // Both grades are high enough to alert, and the order of the alerts is not relied on, so the
  // full record's alert is picked by its grade. The two extra texts are checked here because the
  // query above does not return them.
  const nlohmann::json& fullAlert = alerts[0]["LogGrade"] == 2 ? alerts[0] : alerts[1];
  EXPECT_EQ(fullAlert["ExtraText1"], std::string(63, 'E'));
  EXPECT_EQ(fullAlert["ExtraText2"], std::string(575, 'X'));
  EXPECT_EQ(fullAlert["UserGroupId"], std::string(63, 'g'));
}

} // namespace
