/*
 * Writes small settings files into a temporary folder, inspects them and checks both the report's
 * fields and its formatted text. The fixture gives each test its own folder and known fallback
 * logins, so a value's origin can be told from its content. Inspect writes a file with owner-only
 * access and then reads it; Reinspect reads whatever is there, for tests that change the
 * surroundings or the file's mode between two looks.
 */
#include "tools/host/SettingsReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Utf.h"

namespace {

// Holds a semicolon, a blank and a quote, characters an ini reader might cut at or strip, so the
// comparison below shows that the password arrives whole.
constexpr char PASSWORD[] = "Pa;ss w0rd\"x";
// Set on each file written, because the default mode may let others read it and would then add an
// access warning to every report.
constexpr std::filesystem::perms OWNER_ONLY = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

class SettingsReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so tests of this fixture running side by side
    // do not share files.
    m_directory = std::filesystem::temp_directory_path() /
                  ("quarvelin-settings-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(m_directory);
    m_path = (m_directory / "sqlconn.ini").string();
    m_fallback.user = u"fallback_user";
    m_fallback.pass = u"fallback-secret";
  }
  void TearDown() override { std::filesystem::remove_all(m_directory); }

  // Null means no file is written. Otherwise the content replaces that of an earlier call and the
  // mode goes back to owner-only.
  SettingsReport Inspect(const std::string* content) {
    if (content) {
      // The temporary stream closes at the end of this statement, so the content is on file before
      // the mode is changed and the settings are read.
      std::ofstream(m_path) << *content;
      std::filesystem::permissions(m_path, OWNER_ONLY);
    }
    return Reinspect();
  }
  // Builds a new CSettingsFile for each look and leaves the file and its mode as they are.
  SettingsReport Reinspect() {
    const std::u16string path = platform::Utf8ToUtf16(m_path);
    return InspectSettings(CSettingsFile(path), m_fallback);
  }

  std::filesystem::path m_directory;
  std::string m_path;
  FallbackLogin m_fallback;
};

TEST_F(SettingsReportTest, EveryValueFromTheFile) {
  const std::string content = std::string("[sqlconn]\naddr=10.0.0.5\nport=3307\nuser=writer\npass=") + PASSWORD + "\n";
  const SettingsReport report = Inspect(&content);
  EXPECT_TRUE(report.FileReadable());
  EXPECT_EQ(report.settingsPath, m_path);
  EXPECT_EQ(report.addr, SettingSource::File);
  EXPECT_EQ(report.port, SettingSource::File);
  EXPECT_EQ(report.user, SettingSource::File);
  EXPECT_EQ(report.pass, SettingSource::File);
  EXPECT_EQ(report.settings.port, 3307);
  EXPECT_EQ(platform::Utf16ToUtf8(report.settings.pass), PASSWORD);

  const std::string text = FormatSettingsReport(report);
  // The whole password must be absent from the report, although the line below for pass says that
  // one is set.
  EXPECT_EQ(text.find(PASSWORD), std::string::npos) << text;
  EXPECT_NE(text.find("addr           10.0.0.5  from the settings file"), std::string::npos) << text;
  EXPECT_NE(text.find("user           writer  from the settings file"), std::string::npos) << text;
  EXPECT_NE(text.find("pass           set  from the settings file"), std::string::npos) << text;
}

TEST_F(SettingsReportTest, NoFileMeansEveryValueIsAFallback) {
  const SettingsReport report = Inspect(nullptr);
  EXPECT_FALSE(report.FileReadable());
  EXPECT_EQ(report.fileState, platform::ProfileFileState::Missing);
  EXPECT_EQ(report.addr, SettingSource::Fallback);
  EXPECT_EQ(report.port, SettingSource::Fallback);
  EXPECT_EQ(report.user, SettingSource::Fallback);
  EXPECT_EQ(report.pass, SettingSource::Fallback);
  // The built-in port, which applies when the file gives none; EachKeyIsJudgedOnItsOwn writes the
  // same number into a file on purpose.
  EXPECT_EQ(report.settings.port, 56788);
  const std::string text = FormatSettingsReport(report);
  EXPECT_NE(text.find("not found"), std::string::npos) << text;
  EXPECT_NE(text.find("addr           127.0.0.1  fallback"), std::string::npos) << text;
  EXPECT_NE(text.find("user           fallback_user  fallback (QUARVELIN_DB_USER)"), std::string::npos) << text;
  EXPECT_NE(text.find("pass           set  fallback (QUARVELIN_DB_PASSWORD)"), std::string::npos) << text;
  EXPECT_EQ(text.find("fallback-secret"), std::string::npos) << text;
  // No example lies in the folder yet, so the hint must be missing; the second half of the test
  // adds one.
  EXPECT_EQ(text.find("start one from"), std::string::npos) << text;

  // The installed example beside the missing file is named as a start.
  std::ofstream(m_directory / "sqlconn.ini.example") << "[sqlconn]\n";
  const std::string withExample = FormatSettingsReport(Reinspect());
  EXPECT_NE(withExample.find(m_path + " (not found: every value is a fallback; start one from " +
                             (m_directory / "sqlconn.ini.example").string() + ")\n"),
            std::string::npos)
      << withExample;
}

// A key that is present counts as the file's even when its value is empty or
// happens to equal a fallback; absent keys are fallbacks.
TEST_F(SettingsReportTest, EachKeyIsJudgedOnItsOwn) {
  // The address and port equal the built-in fallbacks, so comparing values could not tell their
  // source. The pass key is present but empty, and user stands in another section, where it must
  // not count for [sqlconn].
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
  // Of 70 characters 63 remain, as the slot keeps one place for the terminator.
  EXPECT_EQ(report.settings.addr.size(), 63u);
  // Text without a leading number loads as 0, and the report must quote the original text beside
  // it.
  EXPECT_EQ(report.settings.port, 0);
  const std::string text = FormatSettingsReport(report);
  EXPECT_NE(text.find("the file's 70 characters are cut to 63"), std::string::npos) << text;
  EXPECT_NE(text.find("the file's text \"db-port\" reads as 0"), std::string::npos) << text;
}

// Each file holds one thing to warn about, or nothing; the warnings name it.
TEST_F(SettingsReportTest, WarnsAboutWhatTheModuleWouldSilentlyIgnore) {
  // One settings file and the start of the warning it should cause.
  struct Case {
    const char* content;
    const char* expected; // the one warning, or null for none
  };
  // The first entry mixes upper and lower case in keys, values and section names to show that case
  // draws no warning. It relies on /etc/hostname being readable, since the CA check opens the file
  // without parsing it.
  const Case cases[] = {
      {"[sqlconn]\naddr=h\nport=3307\nuser=u\nTLS=Verify\nca=/etc/hostname\n[SPOOL]\ndir=/x\n", nullptr},
      {"[sqlconn]\naddress=h\nuser=u\n", "key address in [sqlconn] is not read by the module"},
      {"[sqlconn]\nuser=u\n[sqlcon]\naddr=h\n", "section [sqlcon] is not read by the module"},
      {"user=u\n[sqlconn]\nuser=u\n", "key user lies before any section"},
      {"[sqlconn]\nport=70000\nuser=u\n", "port 70000 lies outside 1-65535"},
      {"[sqlconn]\nport=0\nuser=u\n", "port 0 lies outside 1-65535"},
      {"[sqlconn]\nport=abc\nuser=u\n", "port \"abc\" is not a number: the module reads it as 0"},
      {"[sqlconn]\nuser=\n", "the user is empty"},
      {"[sqlconn]\nuser=u\ntls=yes\n", "tls=yes is none of off, on, verify"},
      {"[sqlconn]\nuser=u\ntls=on\nca=/etc/hostname\n", "ca is read only with tls=verify"},
      {"[sqlconn]\nuser=u\ntls=verify\nca=/nonexistent/ca.pem\n", "the CA file /nonexistent/ca.pem cannot be read"},
  };
  for (const Case& c : cases) {
    // Adds the file's content to a failure message, which tells the cases apart.
    SCOPED_TRACE(c.content);
    const std::string content = c.content;
    const SettingsReport report = Inspect(&content);
    if (!c.expected) {
      EXPECT_TRUE(report.warnings.empty()) << FormatSettingsReport(report);
      continue;
    }
    // Exactly one warning is required, so a case also fails when a second check reacts to the same
    // mistake, as port=abc would if the range were reported too. ASSERT stops the test here,
    // before the element is read.
    ASSERT_EQ(report.warnings.size(), 1u) << FormatSettingsReport(report);
    // A search limited to position 0 is a test for a prefix, so the table can leave out the end of
    // each message.
    EXPECT_EQ(report.warnings[0].rfind(c.expected, 0), 0u) << report.warnings[0];
    EXPECT_NE(FormatSettingsReport(report).find("warning        " + report.warnings[0] + "\n"), std::string::npos);
  }

  // Readable by the group or by everyone: the password is exposed.
  const std::string content = "[sqlconn]\nuser=u\n";
  // Called to write the file; its report is not needed.
  Inspect(&content);
  for (const auto permissions : {std::filesystem::perms::group_read, std::filesystem::perms::others_read}) {
    // Replaces the whole mode, so each pass adds a single bit to owner access: first 0640, then
    // 0604. Reinspect must follow, as Inspect with content would put the mode back.
    std::filesystem::permissions(m_path, OWNER_ONLY | permissions);
    const SettingsReport report = Reinspect();
    ASSERT_EQ(report.warnings.size(), 1u) << FormatSettingsReport(report);
    EXPECT_EQ(report.warnings[0], "the settings file can be read by other users, and with it the password: chmod 600 " +
                                      m_path);
  }
}

} // namespace
