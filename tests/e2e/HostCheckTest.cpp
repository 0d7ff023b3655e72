// The deployed host's check command against good and broken setups.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/HostTree.h"
#include "tests/support/LoginListener.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/HostOutput.h"
#include "tests/support/TestDatabase.h"

namespace {

using testsupport::CHostTree;
using testsupport::ClosedPort;
using testsupport::ProcessResult;
using testsupport::ReadFile;

using Keys = std::vector<std::pair<std::string, std::string>>;

Keys KeysFor(const testdb::TestDbSettings& settings, const std::string& user, const Keys& more = {}) {
  Keys keys{{"addr", settings.host}, {"port", std::to_string(settings.port)}, {"user", user},
            {"pass", settings.password}};
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

void ExpectNoPassword(const ProcessResult& output, const std::string& password) {
  EXPECT_EQ(output.out.find(password), std::string::npos) << output.out;
  EXPECT_EQ(output.err.find(password), std::string::npos) << output.err;
}

// The user with nothing but INSERT on the table: the probe row goes in and is
// rolled back, so the table stays empty.
TEST(HostCheck, TheLeastPrivilegedUserPasses) {
  testdb::CScratchServer server("e2e-check");
  const testdb::TestDbSettings& settings = server.Settings();
  CHostTree deployment;
  deployment.WriteSettings(KeysFor(settings, testdb::WRITER_USER));
  const ProcessResult check = deployment.Run({"check"});
  EXPECT_EQ(check.status, 0) << check.out;
  // The file two folders above the copied executable, not the build's own.
  EXPECT_NE(check.out.find("settings file  " + deployment.SettingsPath() + "\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("user           " + std::string(testdb::WRITER_USER) + "  from the settings file"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("pass           set  from the settings file"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(": open\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("encryption     none"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("probe row      inserted"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("check          passed"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find("warning"), std::string::npos) << check.out;
  EXPECT_EQ(testdb::CRawConnection(settings).QueryValue("SELECT COUNT(*) FROM SecLog011103"), "0");
  ExpectNoPassword(check, settings.password);
}

// Each case breaks one thing of a pristine table (the database last); the
// check fails with the server's reason and a hint, and shows no password.
TEST(HostCheck, SetupsThatCannotStoreARowFailWithTheReason) {
  struct Case {
    const char* name;
    const char* user;
    const char* breakage; // SQL run as the test user first, or null
    const char* reason;
    const char* hint;
  };
  const Case cases[] = {
      {"ModDetails VARCHAR(10)", testdb::WRITER_USER, "ALTER TABLE SecLog011103 MODIFY ModDetails VARCHAR(10) NOT NULL",
       "error 1406: Data too long for column 'ModDetails'", "a column is narrower"},
      {"an extra NOT NULL column", testdb::WRITER_USER, "ALTER TABLE SecLog011103 ADD COLUMN Site INT NOT NULL",
       "error 1364: Field 'Site' doesn't have a default value", "a required column the module does not write"},
      {"a utf8mb3 column", testdb::WRITER_USER,
       "ALTER TABLE SecLog011103 MODIFY UserId VARCHAR(64) CHARACTER SET utf8mb3 NOT NULL",
       "error 1366: Incorrect string value", "utf8mb4"},
      {"a column missing", testdb::WRITER_USER, "ALTER TABLE SecLog011103 DROP COLUMN ModType",
       "error 1054: Unknown column 'ModType'", "lacks a column"},
      {"a user that may only SELECT", testdb::READER_USER, nullptr,
       "error 1142: INSERT command denied to user 'quarvelin_reader'", "GRANT INSERT ON seclog.SecLog011103"},
      {"the table is gone", "quarvelin_test", "DROP TABLE SecLog011103",
       "error 1146: Table 'seclog.SecLog011103' doesn't exist", "apply sql/seclog.sql"},
      {"the database is gone", "quarvelin_test", "DROP DATABASE seclog", ": failed: error 1049: Unknown database 'seclog'",
       "apply sql/seclog.sql"},
  };
  testdb::CScratchServer server("e2e-check-broken");
  const testdb::TestDbSettings& settings = server.Settings();
  testdb::CRawConnection raw(settings);
  raw.Query("CREATE TABLE SecLog011103_pristine LIKE SecLog011103");
  CHostTree deployment;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table grants of the users stay with the table's name.
    raw.Query("DROP TABLE IF EXISTS SecLog011103");
    raw.Query("CREATE TABLE SecLog011103 LIKE SecLog011103_pristine");
    if (c.breakage) raw.Query(c.breakage);
    deployment.WriteSettings(KeysFor(settings, c.user));
    const ProcessResult check = deployment.Run({"check"});
    EXPECT_EQ(check.status, 1) << check.out;
    // The failure goes to standard error, the report before it to standard output.
    EXPECT_NE(check.err.find(c.reason), std::string::npos) << check.err;
    EXPECT_NE(check.err.find(c.hint), std::string::npos) << check.err;
    EXPECT_NE(check.err.find("check          failed"), std::string::npos) << check.err;
    EXPECT_EQ(check.out.find("failed"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("settings file  "), std::string::npos) << check.out;
    ExpectNoPassword(check, settings.password);
  }
}

// Failures before any statement: the login and the server's address.
TEST(HostCheck, ConnectFailuresShowTheReason) {
  testdb::CScratchServer server("e2e-check-connect");
  const testdb::TestDbSettings& settings = server.Settings();
  CHostTree deployment;
  const std::string wrongPassword = "not-" + settings.password;
  const std::pair<Keys, std::string> cases[] = {
      {{{"addr", settings.host}, {"port", std::to_string(settings.port)}, {"user", testdb::WRITER_USER},
        {"pass", wrongPassword}},
       "error 1045: Access denied for user 'quarvelin_writer'"},
      {{{"addr", "127.0.0.1"}, {"port", std::to_string(ClosedPort())}, {"user", testdb::WRITER_USER},
        {"pass", settings.password}},
       ": failed: error 2002: Can't connect to server on '127.0.0.1'"},
  };
  for (const auto& [keys, reason] : cases) {
    SCOPED_TRACE(reason);
    deployment.WriteSettings(keys);
    const ProcessResult check = deployment.Run({"check"});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_NE(check.err.find(reason), std::string::npos) << check.err;
    EXPECT_NE(check.err.find("hint           "), std::string::npos) << check.err;
    ExpectNoPassword(check, settings.password);
    ExpectNoPassword(check, wrongPassword);
  }
}

// A server listening only on 127.0.0.1: addr=localhost with its port reaches
// it over TCP instead of looking for a local socket.
TEST(HostCheck, LocalhostWithAPortReachesATcpOnlyServer) {
  testdb::CScratchServer server("e2e-check-localhost");
  const testdb::TestDbSettings& settings = server.Settings();
  CHostTree deployment;
  Keys keys = KeysFor(settings, "quarvelin_test");
  keys[0].second = "localhost";
  deployment.WriteSettings(keys);
  const ProcessResult check = deployment.Run({"check"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("connection     localhost:" + std::to_string(settings.port) + "@seclog"),
            std::string::npos)
      << check.out;
}

// With tls=verify and the server's CA the session is encrypted, and a user
// that may log in only over TLS passes the check and stores rows; without TLS
// it stores none. A CA that did not sign the server's certificate, or a name
// the certificate does not hold, is refused.
TEST(HostTls, VerifyStoresRowsEncryptedAndRefusesAServerItCannotTrust) {
  testdb::CScratchServer server("e2e-check-tls");
  const testdb::TestDbSettings& settings = server.Settings();
  CHostTree deployment;
  const std::string samples = QUARVELIN_SAMPLES;
  const size_t records = JsonLines(ReadFile(samples)).size();

  deployment.WriteSettings(KeysFor(settings, testdb::TLS_USER, {{"tls", "verify"}, {"ca", settings.ca}}));
  ProcessResult check = deployment.Run({"check"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("encryption     TLS_"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(" (Ssl_cipher)\n"), std::string::npos) << check.out;
  ProcessResult run = deployment.Run({"run", "--alerts", deployment.Scratch("alerts.jsonl"), samples});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ParseSummary(run.err).databaseFailures, 0u) << run.err;
  testdb::CRawConnection raw(settings);
  EXPECT_EQ(raw.QueryValue("SELECT COUNT(*) FROM SecLog011103"), std::to_string(records));

  // The same user without TLS is not let in.
  deployment.WriteSettings(KeysFor(settings, testdb::TLS_USER));
  check = deployment.Run({"check"});
  EXPECT_EQ(check.status, 1) << check.out;
  EXPECT_NE(check.err.find("error 1045: Access denied for user 'quarvelin_tls'"), std::string::npos) << check.err;
  run = deployment.Run({"run", "--alerts", deployment.Scratch("alerts.jsonl"), samples});
  EXPECT_EQ(ParseSummary(run.err).connectFailures, records) << run.err;
  EXPECT_EQ(raw.QueryValue("SELECT COUNT(*) FROM SecLog011103"), std::to_string(records));

  // The server sends its CA with its certificate, so the chain checked
  // against another CA ends at a self-signed certificate the client does not
  // trust: the reason is the CA, not a self-signed server certificate.
  struct Refusal {
    Keys keys;
    std::string reason;
    const char* hint;
  };
  const Refusal refused[] = {
      {KeysFor(settings, testdb::TLS_USER, {{"tls", "verify"}, {"ca", settings.otherCa}}),
       "error 2026: the server's certificate is not signed by the CA in " + settings.otherCa + " (",
       "ca must name the CA file (PEM) that signed the server's certificate"},
      {[&] {
         Keys keys = KeysFor(settings, testdb::TLS_USER, {{"tls", "verify"}, {"ca", settings.ca}});
         keys[0].second = "localhost"; // the certificate names 127.0.0.1 only
         return keys;
       }(),
       "error 2026: the server's certificate does not name the host connected to (",
       "addr must be a name or address that the certificate holds"},
      {KeysFor(settings, testdb::TLS_USER, {{"tls", "verify"}, {"ca", settings.ca + ".missing"}}),
       "error 2026: the CA file " + settings.ca + ".missing cannot be read (", "ca must name the CA file (PEM)"},
  };
  for (const Refusal& refusal : refused) {
    SCOPED_TRACE(refusal.reason);
    deployment.WriteSettings(refusal.keys);
    check = deployment.Run({"check"});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_NE(check.err.find(": failed: " + refusal.reason), std::string::npos) << check.err;
    EXPECT_NE(check.err.find(refusal.hint), std::string::npos) << check.err;
  }
}

// A server without TLS. With tls=on or verify, check fails with the reason
// and run stores nothing; with tls off the same server takes the rows, in the
// clear, which check says.
TEST(HostTls, OnAndVerifyRefuseAServerWithoutTls) {
  testdb::CScratchServer server("e2e-check-plain", nullptr, testdb::ServerTls::None);
  const testdb::TestDbSettings& settings = server.Settings();
  CHostTree deployment;
  const std::string samples = QUARVELIN_SAMPLES;
  const size_t records = JsonLines(ReadFile(samples)).size();
  testdb::CRawConnection raw(settings);

  for (const char* tls : {"on", "verify"}) {
    SCOPED_TRACE(tls);
    deployment.WriteSettings(KeysFor(settings, testdb::WRITER_USER, {{"tls", tls}, {"ca", settings.ca}}));
    const ProcessResult check = deployment.Run({"check"});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_NE(check.err.find(": failed: error 2026: the server does not offer TLS, which this connection requires "
                             "(TLS " +
                             std::string(tls) + "): refused before anything of the login was sent\n"),
              std::string::npos)
        << check.err;
    EXPECT_NE(check.err.find("hint           tls=on and verify need a server that offers TLS"), std::string::npos)
        << check.err;
    EXPECT_EQ(check.out.find("encryption"), std::string::npos) << check.out;
    ExpectNoPassword(check, settings.password);

    const ProcessResult run = deployment.Run({"run", "--alerts", deployment.Scratch("alerts.jsonl"), samples});
    EXPECT_EQ(run.status, 1) << run.err;
    const RunSummary summary = ParseSummary(run.err);
    EXPECT_EQ(summary.connectFailures, records) << run.err;
    EXPECT_EQ(summary.stored, 0u) << run.err;
    EXPECT_NE(run.err.find("reason: error 2026: the server does not offer TLS"), std::string::npos) << run.err;
    EXPECT_EQ(raw.QueryValue("SELECT COUNT(*) FROM SecLog011103"), "0");
  }

  deployment.WriteSettings(KeysFor(settings, testdb::WRITER_USER, {{"tls", "off"}}));
  const ProcessResult check = deployment.Run({"check"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("encryption     none"), std::string::npos) << check.out;
  const ProcessResult run = deployment.Run({"run", "--alerts", deployment.Scratch("alerts.jsonl"), samples});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(raw.QueryValue("SELECT COUNT(*) FROM SecLog011103"), std::to_string(records));
}

// The deployed host and module against a listener that offers no TLS and asks
// for the clear-text login method: neither check nor run hands the password
// over, with tls unset (the method is refused) or on (nothing is sent).
TEST(HostTls, TheClearTextMethodGetsNoPassword) {
  const std::string password = testdb::LISTENER_PASSWORD;
  CHostTree deployment;
  const std::string oneRecord = deployment.Scratch("one.jsonl");
  {
    const std::string samples = ReadFile(QUARVELIN_SAMPLES);
    std::ofstream(oneRecord) << samples.substr(0, samples.find('\n') + 1);
  }
  const std::pair<Keys, const char*> cases[] = {
      {{{"user", "listener_user"}, {"pass", password}}, "error 5010: the server asked for a login method"},
      {{{"user", "listener_user"}, {"pass", password}, {"tls", "on"}}, "error 2026: the server does not offer TLS"},
  };
  for (const auto& [keys, reason] : cases) {
    SCOPED_TRACE(reason);
    for (const char* command : {"check", "run"}) {
      SCOPED_TRACE(command);
      testdb::CLoginListener listener({"mysql_native_password", "mysql_clear_password", ""});
      Keys settings = keys;
      settings.insert(settings.begin(), {{"addr", "127.0.0.1"}, {"port", std::to_string(listener.Port())}});
      deployment.WriteSettings(settings);
      const ProcessResult result = command == std::string("check") ? deployment.Run({"check"})
                                                                    : deployment.Run({"run", oneRecord});
      EXPECT_EQ(result.status, 1) << result.out << result.err;
      EXPECT_NE((result.out + result.err).find(reason), std::string::npos) << result.out << result.err;
      EXPECT_EQ(listener.Received().find(password), std::string::npos);
      EXPECT_TRUE(listener.ClientCame());
      ExpectNoPassword(result, password);
    }
  }
}

// With [spool] set, check reports its folder without changing it: one it
// would make, what waits there, or why the module would refuse it, which
// fails the check.
TEST(HostCheck, ReportsTheSpoolAndWritesNothingThere) {
  testdb::CScratchServer server("e2e-check-spool");
  CHostTree deployment;
  const std::string missing = deployment.Scratch("spool");
  const std::string notAFolder = deployment.Scratch("plain-file");
  std::ofstream(notAFolder) << "x";
  const std::string open = deployment.Scratch("open");
  std::filesystem::create_directory(open);
  std::filesystem::permissions(open, std::filesystem::perms::all);
  const std::string linked = deployment.Scratch("linked");
  std::filesystem::create_directory(linked);
  std::filesystem::permissions(linked, std::filesystem::perms::owner_all);
  std::filesystem::create_symlink(notAFolder, linked + "/checkpoint");
  struct Case {
    std::string folder;
    int status;
    std::string expected;
  };
  const Case cases[] = {
      {missing, 0, "spool          " + missing + ": does not exist yet; the module makes it at load"},
      {notAFolder + "/spool", 1, "spool          " + notAFolder + "/spool: the folder above it does not exist"},
      {notAFolder, 1, "spool          " + notAFolder + ": is not a folder\n"},
      {open, 1, "spool          " + open + ": others may write in it (mode 0777)"},
      {linked, 1, "spool          " + linked + "/checkpoint is a link: the module refuses the folder\n"},
  };
  for (const Case& c : cases) {
    deployment.WriteSettingsFor(server.Settings(), c.folder);
    const ProcessResult check = deployment.Run({"check"});
    EXPECT_EQ(check.status, c.status) << check.out;
    EXPECT_NE(check.out.find(c.expected), std::string::npos) << check.out;
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(std::filesystem::is_empty(open));
  deployment.WriteSettingsFor(server.Settings());
  EXPECT_NE(deployment.Run({"check"}).out.find("spool          off (no [spool] dir)\n"), std::string::npos);
}

} // namespace
