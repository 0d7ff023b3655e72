#include "db/FailureReason.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Database.h"
#include "platform/Utf.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TestDatabase.h"

namespace {

using testdb::FixtureSettings;
using testdb::Utf16;

// Fails a connect as `what` asks and reports it as the row writer does.
void FailAndReport(const char* what) {
  const auto& settings = FixtureSettings();
  const std::string kind = what;
  const std::u16string pass = Utf16(settings.password + (kind == "wrong password" ? "x" : ""));
  const int port = kind == "closed port" ? testsupport::ClosedPort() : settings.port;
  const std::u16string addr = Utf16(kind == "malformed addr" ? "a,,b" : settings.host);
  SAConnection connection;
  ASSERT_EQ(ConnectDb(&connection, addr.c_str(), Utf16(settings.user).c_str(), pass.c_str(), port), 0) << what;
  WriteFailureReason(connection);
}

void Connect() {
  const auto& settings = FixtureSettings();
  SAConnection connection;
  ASSERT_EQ(ConnectDb(&connection, Utf16(settings.host).c_str(), Utf16(settings.user).c_str(),
                      Utf16(settings.password).c_str(), settings.port),
            1);
}

// Every failure gives its reason; a setting error is named once each time
// the process comes to it from another state: a success, another failure.
TEST(FailureReason, ASettingErrorIsNamedOncePerChangeOfState) {
  CDebugCapture capture;
  struct Step {
    const char* what;
    const char16_t* named; // the setting error's number and the start of its message
  };
  const Step steps[] = {
      {"wrong password", u"1045: Access denied"}, {"wrong password", nullptr},
      {"wrong password", nullptr},                {"closed port", nullptr},
      {"wrong password", u"1045: Access denied"}, {"connect", nullptr},
      {"wrong password", u"1045: Access denied"}, {"malformed addr", u"2009: SAConnection::Connect: the connection"},
      {"malformed addr", nullptr},
  };
  for (const Step& step : steps) {
    capture.Clear();
    if (std::string(step.what) == "connect") {
      Connect();
      continue;
    }
    FailAndReport(step.what);
    const std::vector<std::u16string> texts = capture.Texts();
    ASSERT_EQ(texts.size(), step.named ? 2u : 1u) << step.what;
    EXPECT_TRUE(texts[0].starts_with(FAILURE_REASON_PREFIX)) << platform::Utf16ToUtf8(texts[0]);
    if (!step.named) continue;
    const std::string named = platform::Utf16ToUtf8(texts[1]);
    EXPECT_TRUE(texts[1].starts_with(std::u16string(SETTING_ERROR_PREFIX) + step.named)) << named;
    EXPECT_TRUE(texts[1].ends_with(SETTING_ERROR_ADVICE)) << named;
    EXPECT_EQ(named.find(FixtureSettings().password), std::string::npos);
  }
}

} // namespace
