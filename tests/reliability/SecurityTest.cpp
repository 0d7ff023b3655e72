// Credentials: the database password shows in nothing a full replay writes,
// and the build and the scripts carry no credential of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/ReplayChecks.h"
#include "tests/support/HostOutput.h"
#include "tests/support/HostTree.h"
#include "tests/support/TestDatabase.h"

namespace {

using testsupport::CHostProcess;
using testsupport::CHostTree;
using testsupport::ProcessResult;

constexpr auto HOST_TIMEOUT = std::chrono::seconds(600);

void ExpectNoPassword(const std::string& password, const std::map<std::string, std::string>& outputs) {
  ASSERT_GE(password.size(), 16u) << "too short to be searched for";
  for (const auto& [name, output] : outputs) {
    EXPECT_EQ(output.find(password), std::string::npos) << "the password shows in " << name;
  }
}

// The fixture's server, whose password is also searched for in ctest's own
// log of the whole run. Every path the password takes: the settings file, the
// environment, a login the server refuses, the check command; every output:
// standard output and error, the alerts, every trace record and debugger text.
TEST(Credentials, ThePasswordShowsInNoOutputOfAFullReplay) {
  const testdb::TestDbSettings& settings = testdb::FixtureSettings();
  CHostTree tree;
  const std::string recordsPath = tree.Scratch("records.jsonl");
  ASSERT_EQ(testsupport::RunToEnd(tree.Host(), {"generate", "--count", "2000", "--seed", "41"}, "/dev/null", {},
                                  recordsPath)
                .status,
            0);
  std::map<std::string, std::string> outputs;
  const auto replay = [&](const std::string& name, const std::map<std::string, std::string>& environment,
                          int expectedStatus = 0) {
    const std::string tracePath = tree.Scratch(name + ".trace");
    const std::string alertsPath = tree.Scratch(name + ".alerts");
    CHostProcess host(tree,
                      {"run", "--threads", "4", "--trace-log", tracePath, "--alerts", alertsPath, QUARVELIN_SAMPLES,
                       recordsPath},
                      environment);
    const ProcessResult run = host.Finish(HOST_TIMEOUT);
    EXPECT_EQ(run.status, expectedStatus) << run.err;
    outputs[name + " standard output"] = run.out;
    outputs[name + " standard error"] = run.err;
    outputs[name + " alerts"] = testsupport::ReadFile(alertsPath);
    outputs[name + " trace log"] = testsupport::ReadFile(tracePath);
    const ProcessResult check = testsupport::RunToEnd(tree.Host(), {"check"}, "/dev/null", environment);
    outputs[name + " check"] = check.out + check.err;
    return ParseSummary(run.err);
  };

  tree.WriteSettingsFor(settings);
  const RunSummary fromFile = replay("settings file", {});
  EXPECT_EQ(fromFile.databaseFailures, 0u);
  EXPECT_GT(fromFile.alerts, 0u);
  EXPECT_NE(outputs["settings file trace log"].find("debug INSERT INTO SecLog011103"), std::string::npos)
      << "the trace log holds the debugger texts";

  tree.WriteSettings({{"addr", settings.host}, {"port", std::to_string(settings.port)}});
  const RunSummary fromEnvironment =
      replay("environment", {{"QUARVELIN_DB_USER", settings.user}, {"QUARVELIN_DB_PASSWORD", settings.password}});
  EXPECT_EQ(fromEnvironment.databaseFailures, 0u);

  testdb::TestDbSettings refused = settings;
  refused.user = "nobody_" + settings.user;
  tree.WriteSettingsFor(refused);
  const RunSummary fromRefusal = replay("refused login", {}, 1); // every log lost
  EXPECT_EQ(fromRefusal.connectFailures, fromRefusal.messages);

  ExpectNoPassword(settings.password, outputs);
}

// Without a settings file and without the deployment's variables the
// credentials are empty: the build holds no fallback user or password.
TEST(Credentials, TheBuildHoldsNoFallbackCredential) {
  CHostTree tree;
  const ProcessResult check = testsupport::RunToEnd(tree.Host(), {"check"});
  EXPECT_NE(check.out.find("every value is a fallback"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("\nuser             fallback (QUARVELIN_DB_USER)\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("\npass           empty  fallback (QUARVELIN_DB_PASSWORD)\n"), std::string::npos)
      << check.out;
}

// Lines that write a credential into a file: an account made with a literal
// password, a client given one on its command line, a settings file or an
// environment variable with a literal value, a C++ name for a password bound to
// a string literal. Values taken from variables or placeholders pass.
const std::regex CREDENTIAL_PATTERNS[] = {
    std::regex(R"(identified\s+(by|via\s+\w+\s+using)\s+(password\s*\(\s*)?'[^'$.<])", std::regex::icase),
    std::regex(R"(password\s*\(\s*'[^'$])", std::regex::icase),
    std::regex(R"(\b(mysql|mariadb|mariadb-admin|mysqladmin)\b.*\s(-p[^\s$'"]|--password=[^\s$'"]))", std::regex::icase),
    std::regex(R"(^\W*pass\s*=\s*[^\s.<$%{"])", std::regex::icase),
    std::regex(R"(QUARVELIN_DB_(USER|PASSWORD)\s*=\s*[^\s$"'{])"),
    std::regex(R"(\b\w*(pass|password|pwd|secret)\w*\s*(\[\])?\s*(=|\{|\()\s*(u8|u|U|L)?"[^"])", std::regex::icase),
};

bool WritesACredential(const std::string& line) {
  for (const std::regex& pattern : CREDENTIAL_PATTERNS) {
    if (std::regex_search(line, pattern)) return true;
  }
  return false;
}

TEST(Credentials, TheCredentialPatternsTellLiteralsFromVariables) {
  const struct {
    const char* line;
    bool bCredential;
  } cases[] = {
      {"CREATE USER 'u'@'%' IDENTIFIED BY 'hunter22';", true},
      {"CREATE OR REPLACE USER '$kUser'@'127.0.0.1' IDENTIFIED BY '$password';", false},
      {"CREATE USER 'seclog_writer'@'10.0.0.7' IDENTIFIED BY '...';", false},
      {"SET PASSWORD = PASSWORD('hunter22')", true},
      {"mariadb --user=root -phunter22 seclog", true},
      {"mysqladmin --password=hunter22 ping", true},
      {"mariadb --no-defaults \"--socket=$sock\" --batch", false},
      {"pass=hunter22", true},
      {"pass=...", false},
      {"  printf 'pass=%s\\n' \"$password\"", false},
      {"export QUARVELIN_DB_PASSWORD=hunter22", true},
      {"export QUARVELIN_DB_PASSWORD=${connection[password]}", false},
      {"constexpr char16_t kFallbackPassword[] = u\"hunter22\";", true},
      {"const std::string password = \"hunter22\";", true},
      {"std::string secret = password.ToUtf8();", false},
      {"  text += \"pass           \" + state;", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WritesACredential(c.line), c.bCredential) << c.line;
}

// Every file of the module, the host, the scripts and the build; the tests
// themselves are left out, since parsing tests hold made-up passwords on
// purpose, and so are the fuzzers' inputs.
TEST(Credentials, NoShippedFileWritesACredential) {
  const std::filesystem::path source = QUARVELIN_SOURCE_DIR;
  size_t scanned = 0;
  for (auto entry = std::filesystem::recursive_directory_iterator(source);
       entry != std::filesystem::recursive_directory_iterator(); ++entry) {
    const std::filesystem::path relative = std::filesystem::relative(entry->path(), source);
    const std::string top = relative.begin()->string();
    if (entry->is_directory()) {
      if (entry.depth() == 0 && (top.rfind(".git", 0) == 0 || top.rfind("build", 0) == 0 || top == "tests" ||
                                 top == "fuzz")) {
        entry.disable_recursion_pending();
      }
      continue;
    }
    const std::string name = relative.filename().string();
    if (!entry->is_regular_file() || name.find("Test.cpp") != std::string::npos || entry->file_size() > (2u << 20)) {
      continue;
    }
    std::ifstream file(entry->path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    if (text.find('\0') != std::string::npos) continue;
    ++scanned;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      EXPECT_FALSE(WritesACredential(line)) << relative.string() << ":" << number << ": " << line;
    }
  }
  EXPECT_GT(scanned, 50u) << "the source tree was not found at " << source;
}

} // namespace
