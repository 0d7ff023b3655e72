// The deployed host's check command against good and broken setups.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/HostTree.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TestDatabase.h"

namespace {

using testsupport::CHostTree;
using testsupport::ClosedPort;
using testsupport::ProcessResult;

TEST(HostCheck, AGoodSetupPasses) {
  testdb::CScratchServer server("e2e-check");
  CHostTree deployment;
  deployment.WriteSettingsFor(server.Settings());
  const ProcessResult check = deployment.Run({"check"});
  EXPECT_EQ(check.status, 0) << check.out;
  // The file two folders above the copied executable, not the build's own.
  EXPECT_NE(check.out.find("settings file  " + deployment.SettingsPath() + "\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("user           " + server.Settings().user + "  from the settings file"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("pass           set  from the settings file"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(": open\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("all 12 columns present"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("check          passed"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find(server.Settings().password), std::string::npos) << check.out;
  EXPECT_EQ(check.err.find(server.Settings().password), std::string::npos) << check.err;
}

// Each step breaks the setup a little more; every broken setup fails, says
// why, and shows no password.
TEST(HostCheck, BrokenSetupsFailAndSayWhy) {
  testdb::CScratchServer server("e2e-check-broken");
  const testdb::TestDbSettings& settings = server.Settings();
  CHostTree deployment;
  const std::string wrongPassword = "not-" + settings.password;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    const char* breakage; // SQL run on the server first, or null
    std::string expected;
  };
  const Case cases[] = {
      {"wrong password",
       {{"addr", settings.host}, {"port", std::to_string(settings.port)}, {"user", settings.user},
        {"pass", wrongPassword}},
       nullptr,
       "Access denied"},
      {"nothing listens",
       {{"addr", "127.0.0.1"}, {"port", std::to_string(ClosedPort())}, {"user", settings.user},
        {"pass", settings.password}},
       nullptr,
       ": failed: "},
      {"a column is missing",
       {{"addr", settings.host}, {"port", std::to_string(settings.port)}, {"user", settings.user},
        {"pass", settings.password}},
       "ALTER TABLE SecLog011103 DROP COLUMN ModType",
       "table          seclog.SecLog011103: missing columns ModType\n"},
      {"the table is gone",
       {{"addr", settings.host}, {"port", std::to_string(settings.port)}, {"user", settings.user},
        {"pass", settings.password}},
       "DROP TABLE SecLog011103",
       "table          seclog.SecLog011103: not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.breakage) testdb::CRawConnection(settings).Query(c.breakage);
    deployment.WriteSettings(c.keys);
    const ProcessResult check = deployment.Run({"check"});
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_NE(check.out.find(c.expected), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("check          failed"), std::string::npos) << check.out;
    for (const std::string& password : {settings.password, wrongPassword}) {
      EXPECT_EQ(check.out.find(password), std::string::npos) << check.out;
      EXPECT_EQ(check.err.find(password), std::string::npos) << check.err;
    }
  }
}

} // namespace
