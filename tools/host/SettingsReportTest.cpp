#include "tools/host/SettingsReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "module/FixedText.h"
#include "platform/Utf.h"

namespace {

constexpr char kPassword[] = "Pa;ss w0rd\"x";

class SettingsReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_directory = std::filesystem::temp_directory_path() /
                  ("quarvelin-settings-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(m_directory);
    m_path = (m_directory / "sqlconn.ini").string();
    CopyToSlot(m_fallback.user, u"fallback_user");
    CopyToSlot(m_fallback.pass, u"fallback-secret");
  }
  void TearDown() override { std::filesystem::remove_all(m_directory); }

  SettingsReport Inspect(const std::string* content) {
    if (content) std::ofstream(m_path) << *content;
    const std::u16string path = platform::Utf8ToUtf16(m_path);
    return InspectSettings(CIniFile(path.c_str()), m_fallback);
  }

  std::filesystem::path m_directory;
  std::string m_path;
  FallbackCredentials m_fallback{};
};

TEST_F(SettingsReportTest, EveryValueFromTheFile) {
  const std::string content = std::string("[sqlconn]\naddr=10.0.0.5\nport=3307\nuser=writer\npass=") + kPassword + "\n";
  const SettingsReport report = Inspect(&content);
  EXPECT_TRUE(report.bFileReadable);
  EXPECT_EQ(report.settingsPath, m_path);
  EXPECT_EQ(report.addr, SettingSource::File);
  EXPECT_EQ(report.port, SettingSource::File);
  EXPECT_EQ(report.user, SettingSource::File);
  EXPECT_EQ(report.pass, SettingSource::File);
  EXPECT_EQ(report.settings.port, 3307);
  EXPECT_EQ(platform::Utf16ToUtf8(SlotText(report.settings.pass)), kPassword);

  const std::string text = FormatSettingsReport(report);
  EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
  EXPECT_NE(text.find("addr           10.0.0.5  from the settings file"), std::string::npos) << text;
  EXPECT_NE(text.find("user           writer  from the settings file"), std::string::npos) << text;
  EXPECT_NE(text.find("pass           set  from the settings file"), std::string::npos) << text;
}

TEST_F(SettingsReportTest, NoFileMeansEveryValueIsAFallback) {
  const SettingsReport report = Inspect(nullptr);
  EXPECT_FALSE(report.bFileReadable);
  EXPECT_EQ(report.addr, SettingSource::Fallback);
  EXPECT_EQ(report.port, SettingSource::Fallback);
  EXPECT_EQ(report.user, SettingSource::Fallback);
  EXPECT_EQ(report.pass, SettingSource::Fallback);
  EXPECT_EQ(report.settings.port, 56788);
  const std::string text = FormatSettingsReport(report);
  EXPECT_NE(text.find("not found"), std::string::npos) << text;
  EXPECT_NE(text.find("addr           127.0.0.1  fallback"), std::string::npos) << text;
  EXPECT_NE(text.find("user           fallback_user  fallback (QUARVELIN_DB_USER)"), std::string::npos) << text;
  EXPECT_NE(text.find("pass           set  fallback (QUARVELIN_DB_PASSWORD)"), std::string::npos) << text;
  EXPECT_EQ(text.find("fallback-secret"), std::string::npos) << text;
}

// A key that is present counts as the file's even when its value is empty or
// happens to equal a fallback; absent keys are fallbacks.
TEST_F(SettingsReportTest, EachKeyIsJudgedOnItsOwn) {
  const std::string content = "[sqlconn]\naddr=127.0.0.1\nport=56788\npass=\n[other]\nuser=elsewhere\n";
  const SettingsReport report = Inspect(&content);
  EXPECT_EQ(report.addr, SettingSource::File);
  EXPECT_EQ(report.port, SettingSource::File);
  EXPECT_EQ(report.user, SettingSource::Fallback);
  EXPECT_EQ(report.pass, SettingSource::File);
  const std::string text = FormatSettingsReport(report);
  EXPECT_NE(text.find("pass           empty  from the settings file"), std::string::npos) << text;
}

TEST_F(SettingsReportTest, CutAndUnreadableValuesAreExplained) {
  const std::string longAddress(70, 'h');
  const std::string content = "[sqlconn]\naddr=" + longAddress + "\nport=db-port\n";
  const SettingsReport report = Inspect(&content);
  EXPECT_EQ(SlotText(report.settings.addr).size(), 63u);
  EXPECT_EQ(report.settings.port, 0);
  const std::string text = FormatSettingsReport(report);
  EXPECT_NE(text.find("the file's 70 characters are cut to 63"), std::string::npos) << text;
  EXPECT_NE(text.find("the file's text \"db-port\" reads as 0"), std::string::npos) << text;
}

} // namespace
