// The tree that cmake --install makes, moved elsewhere after installing, run
// with nothing of the build tree: its host finds its module and libraries
// beside itself and its settings file two folders above, checks and stores
// rows with a user that may only insert.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/HostOutput.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestFiles.h"

namespace {

using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::RunToEndWithEnvironment;
using testsupport::WriteFile;

// Installs the build into a temporary folder, moves the result and runs the host from there. SetUp
// must succeed before Host can be used, since m_prefix is set last.
class InstalledTree : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/quarvelin-install-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_directory = pattern;
    // The prefix given here overrides the configured one, so the files land under the temporary
    // folder and not in the system's own.
    const ProcessResult install = RunToEndWithEnvironment(
        QUARVELIN_CMAKE, {"--install", QUARVELIN_BINARY_DIR, "--prefix", m_directory + "/staged"}, "/dev/null", {});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    // Where it is put after installing does not matter.
    m_prefix = m_directory + "/moved";
    // Both names are in the same folder, so a rename is enough. Nothing stays under "staged", and
    // a path to it kept in an installed file would lead nowhere.
    std::filesystem::rename(m_directory + "/staged", m_prefix);
  }
  void TearDown() override { std::filesystem::remove_all(m_directory); }

  // The host through its link in bin/, with an empty environment.
  ProcessResult Host(const std::vector<std::string>& arguments) const {
    // With no environment there is no LD_LIBRARY_PATH to help: libraries must be found through
    // what the binaries themselves hold.
    return RunToEndWithEnvironment(m_prefix + "/bin/quarvelin-host", arguments, "/dev/null", {});
  }

  std::string m_directory;
  std::string m_prefix;
};

TEST_F(InstalledTree, ChecksAndStoresRowsWithAnInsertOnlyUser) {
  const ProcessResult version = Host({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  // The module's path must lie in the moved tree under lib/quarvelin, although the host was
  // started through bin/.
  EXPECT_EQ(version.out, "quarvelin-host " QUARVELIN_VERSION "\nmodule Quarvelin (key " QUARVELIN_MODULE_KEY
                         ") from " + m_prefix + "/lib/quarvelin/Quarvelin.so\n");
  for (const char* binary : {"/lib/quarvelin/Quarvelin.so", "/lib/quarvelin/quarvelin-host",
                             "/lib/quarvelin/libsaclient.so"}) {
    // The loader replaces $ORIGIN with the folder of the binary that holds it. The three files
    // share lib/quarvelin, so each looks beside itself wherever the tree is put. The closing
    // bracket in the expected text means that there is no second entry, and the other check rules
    // out the build folder elsewhere in the section.
    const ProcessResult dynamic = RunToEndWithEnvironment("/usr/bin/readelf", {"-d", m_prefix + binary}, "/dev/null", {});
    EXPECT_NE(dynamic.out.find("Library runpath: [$ORIGIN]"), std::string::npos) << binary << dynamic.out;
    EXPECT_EQ(dynamic.out.find(QUARVELIN_BINARY_DIR), std::string::npos) << binary << dynamic.out;
  }

  const std::string settingsPath = m_prefix + "/Config/sqlconn.ini";
  // Must run before the settings file is written below. Only the text is checked, since the
  // outcome with fallback values depends on what the machine runs.
  const ProcessResult unset = Host({"check"});
  EXPECT_NE(unset.out.find("settings file  " + settingsPath + " (not found: every value is a fallback; start one from " +
                           settingsPath + ".example)\n"),
            std::string::npos)
      << unset.out;

  testdb::CScratchServer server("e2e-install");
  const testdb::TestDbSettings& settings = server.Settings();
  // The host gets the insert-only user, while the test's own connections use the server's main
  // user.
  WriteFile(settingsPath, "[sqlconn]\naddr=" + settings.host + "\nport=" + std::to_string(settings.port) +
                              "\nuser=" + testdb::WRITER_USER + "\npass=" + settings.password + "\n");
  // The default option replaces the whole mode, so the file with the password ends as 0600
  // whatever the umask gave it.
  std::filesystem::permissions(settingsPath,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const ProcessResult check = Host({"check"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("settings file  " + settingsPath + "\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("check          passed"), std::string::npos) << check.out;

  const std::string samples = m_prefix + "/share/quarvelin/samples/changes.jsonl";
  const ProcessResult run = Host({"run", "--threads", "2", "--alerts", m_directory + "/alerts.jsonl", samples});
  ASSERT_EQ(run.status, 0) << run.err;
  const RunSummary summary = ParseSummary(run.err);
  // The expected count comes from the installed samples, so it follows the file.
  const size_t records = JsonLines(ReadFile(samples)).size();
  EXPECT_EQ(summary.messages, records) << run.err;
  EXPECT_EQ(summary.databaseFailures, 0u) << run.err;
  // Counted over the main user's connection, because a user that may only insert cannot select.
  EXPECT_EQ(testdb::CRawConnection(settings).QueryValue("SELECT COUNT(*) FROM SecLog011103"),
            std::to_string(records));

  // The hints name the schema where the tree holds it.
  testdb::CRawConnection(settings).Query("DROP TABLE SecLog011103");
  // Back to the main user, so that the missing table is what the check meets, not the writer's
  // narrow rights.
  WriteFile(settingsPath, "[sqlconn]\naddr=" + settings.host + "\nport=" + std::to_string(settings.port) +
                              "\nuser=" + settings.user + "\npass=" + settings.password + "\n");
  const ProcessResult gone = Host({"check"});
  EXPECT_EQ(gone.status, 1);
  // The schema's path appears twice, in the advice and in the command, and both must point into
  // the moved tree.
  EXPECT_NE(gone.err.find("hint           apply " + m_prefix + "/share/quarvelin/sql/seclog.sql (mariadb < " + m_prefix +
                          "/share/quarvelin/sql/seclog.sql)"),
            std::string::npos)
      << gone.err;
}

} // namespace
