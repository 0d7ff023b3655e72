// What an administrator meets with the deployed host: mistakes on the command
// line and in the settings, a settings file of another account, and the hints
// for a login the server refuses.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/AdminSql.h"
#include "tests/support/HostOutput.h"
#include "tests/support/HostTree.h"
#include "tests/support/TestDatabase.h"

namespace {

using testsupport::CHostTree;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string SAMPLES = QUARVELIN_SAMPLES;

// Each case is a runtime error, not a usage error: exit 1, the stated message
// on standard error, and no text of the client layer's internals.
TEST(HostCommandLine, RuntimeErrorsExitOneWithAClearMessage) {
  testdb::CScratchServer server("e2e-admin-errors");
  CHostTree deployment;
  const std::string twice = deployment.Scratch("twice.jsonl");
  WriteFile(twice, "{\"LogGrade\":1}\n{\"LogGrade\":1,\"LogGrade\":3}\n");
  const std::string badThird = deployment.Scratch("bad-third.jsonl");
  WriteFile(badThird, "{}\n{}\n{x\n");
  const auto settings = [&server](const std::string& port) {
    return std::vector<std::pair<std::string, std::string>>{
        {"addr", server.Settings().host}, {"port", port}, {"user", server.Settings().user}, {"pass", "x"}};
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<std::string> arguments;
    std::string input;
    std::string message;
    std::string absent; // must appear in neither output (empty: nothing to check)
  };
  const std::string port = std::to_string(server.Settings().port);
  const Case cases[] = {
      {"a field twice in a named file", settings(port), {"run", twice}, "/dev/null",
       twice + ":2: field \"LogGrade\": given twice", "module Quarvelin"},
      {"a field twice on standard input", settings(port), {"run", "-"}, twice,
       "<stdin>:2: field \"LogGrade\": given twice", ""},
      {"one line number for a bad line", settings(port), {"run", "-"}, badThird,
       "<stdin>:3: not JSON: column 2: syntax error", "at line 1"},
      {"a port that is no number", settings("abc"), {"check"}, "/dev/null",
       "not tried: the port lies outside 1-65535", "error -1"},
      {"a port past 65535", settings("99999"), {"check"}, "/dev/null",
       "not tried: the port lies outside 1-65535", "SAConnection::Connect"},
      {"a run with a port past 65535", settings("99999"), {"run", SAMPLES}, "/dev/null",
       "quarvelin-host: the settings give port 99999, outside 1-65535: the module cannot connect", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deployment.WriteSettings(c.keys);
    const ProcessResult run = deployment.Run(c.arguments, {}, c.input);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (!c.absent.empty()) {
      EXPECT_EQ((run.out + run.err).find(c.absent), std::string::npos) << run.out << run.err;
    }
  }

  deployment.WriteSettings(settings("abc"));
  EXPECT_NE(deployment.Run({"check"}).out.find("warning        port \"abc\" is not a number: the module reads it as 0"),
            std::string::npos);
  deployment.WriteSettings(settings("99999"));
  EXPECT_NE(deployment.Run({"check"}).out.find("warning        port 99999 lies outside 1-65535"), std::string::npos);
}

// A module beside the host that is no library: --version still names the
// host on standard output, the failure goes to standard error.
TEST(HostCommandLine, VersionWritesALoadFailureToStandardError) {
  CHostTree deployment;
  WriteFile(std::filesystem::path(deployment.Host()).parent_path() / "Quarvelin.so", "not a library\n");
  const ProcessResult version = deployment.Run({"--version"});
  EXPECT_EQ(version.status, 1);
  EXPECT_EQ(version.out, "quarvelin-host " QUARVELIN_VERSION "\n");
  EXPECT_NE(version.err.find("quarvelin-host: cannot load module "), std::string::npos) << version.err;
}

// The settings file belongs to root with mode 600, and the host runs as
// another account: check names the permission, the account and the fix and
// connects nowhere; the module says so at attach. The values still fall back.
TEST(HostCheck, ASettingsFileTheAccountMayNotReadIsNamedWithTheFix) {
  CHostTree deployment;
  deployment.WriteSettings({{"addr", "127.0.0.1"}, {"user", "writer"}});
  // As root the host runs as nobody; as any other account the file is made
  // unreadable for its owner.
  std::vector<std::string> prefix;
  std::string account;
  if (geteuid() == 0) {
    // The other account must reach the host's copy, not the file.
    using std::filesystem::perms;
    const perms open = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                       perms::others_exec;
    for (const char* folder : {"", "/root", "/root/bin", "/root/bin/x", "/root/Config"}) {
      std::filesystem::permissions(deployment.ScratchDirectory() + folder, open);
    }
    prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    account = "nobody";
  } else {
    std::filesystem::permissions(deployment.SettingsPath(), std::filesystem::perms::none);
    const passwd* pEntry = getpwuid(geteuid());
    account = pEntry ? pEntry->pw_name : std::to_string(geteuid());
  }
  const auto run = [&](const std::string& command) {
    std::vector<std::string> arguments(prefix.begin() + (prefix.empty() ? 0 : 1), prefix.end());
    arguments.push_back(deployment.Host());
    arguments.push_back(command);
    const std::string program = prefix.empty() ? arguments.front() : prefix.front();
    if (prefix.empty()) arguments.erase(arguments.begin());
    return testsupport::RunToEndWithEnvironment(program, arguments, "/dev/null",
                                                testsupport::ChildEnvironment({}, true));
  };

  const ProcessResult check = run("check");
  EXPECT_EQ(check.status, 1) << check.out << check.err;
  const std::string path = deployment.SettingsPath();
  EXPECT_NE(check.out.find("settings file  " + path + " (permission denied for the account " + account),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("fix            as an administrator, give the file to the account that runs the log server: "
                           "chown " + account + " " + path),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("chmod 600 " + path), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("addr           127.0.0.1  fallback"), std::string::npos) << check.out;
  EXPECT_NE(check.err.find("not tried: the settings file may not be read"), std::string::npos) << check.err;

  // Loading the module attaches it, which reads the settings.
  const ProcessResult version = run("--version");
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_NE(version.err.find("[CIniFile] The settings file exists but may not be read: every setting is a fallback."),
            std::string::npos)
      << version.err;
  EXPECT_NE(version.err.find("sqlconn.ini exists but may not be read, so every setting is a fallback: " + path),
            std::string::npos)
      << version.err;
}

// Logins the server refuses, each with the hint that says what to do.
TEST(HostCheck, RefusedLoginsHaveAHintThatSaysWhatToDo) {
  testdb::CScratchServer server("e2e-admin-login");
  const testdb::TestDbSettings& settings = server.Settings();
  reliability::AdminSql(settings, "CREATE USER 'socket_only'@'%' IDENTIFIED VIA unix_socket");
  CHostTree deployment;
  struct Case {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string error;
    std::string hint;
    std::string note = ""; // what the settings add to it
  };
  const Case cases[] = {
      {{{"addr", settings.host}, {"port", std::to_string(settings.port)}, {"user", "socket_only"}},
       "error 1698: ", "only as the operating system's account of that name (unix_socket"},
      // The server gives 1698 for a user it does not know, too.
      {{{"addr", settings.host}, {"port", std::to_string(settings.port)}, {"usr", "typo"}, {"pass", "x"}},
       "error 1", "the settings give no user (no user key in [sqlconn], or a misspelled one)"},
      {{{"addr", "127.0.0.1"}, {"port", std::to_string(settings.port)}, {"user", "nobody_here"}, {"pass", "x"}},
       "error 1698: ", "no such user exists for the address the module connects from", "tells 'user'@'localhost' from 'user'@'127.0.0.1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    deployment.WriteSettings(c.keys);
    const ProcessResult check = deployment.Run({"check"});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_NE(check.err.find(c.error), std::string::npos) << check.err;
    EXPECT_NE(check.err.find("hint           "), std::string::npos) << check.err;
    EXPECT_NE(check.err.find(c.hint), std::string::npos) << check.err;
    EXPECT_NE(check.err.find(c.note), std::string::npos) << check.err;
    EXPECT_EQ(check.err.find("compare the table"), std::string::npos) << check.err;
  }
}

} // namespace
