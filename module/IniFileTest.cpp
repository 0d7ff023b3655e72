#include "module/IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "module/operator/Operator.h"
#include "platform/DebugOutput.h"
#include "platform/Utf.h"

namespace {

std::u16string SettingsPath(const std::u16string& executable, char16_t separator) {
  char16_t out[SETTINGS_PATH_CAPACITY];
  std::fill(std::begin(out), std::end(out), u'#');
  if (!BuildSettingsPath(executable.c_str(), separator, out)) {
    EXPECT_EQ(out[0], 0);
    return u"<none>";
  }
  return out;
}

TEST(SettingsPath, LiesTwoFoldersAboveTheExecutablesFolder) {
  const struct {
    std::u16string executable;
    char16_t separator;
    std::u16string expected;
  } cases[] = {
      {u"X:\\A\\B\\C\\host.exe", u'\\', u"X:\\A\\Config\\sqlconn.ini"},
      {u"X:\\A\\B\\host.exe", u'\\', u"X:\\Config\\sqlconn.ini"},
      {u"/opt/logserver/bin/x64/host", u'/', u"/opt/logserver/Config/sqlconn.ini"},
      {u"/a/b/c/host", u'/', u"/a/Config/sqlconn.ini"},
      {u"/a/b/host", u'/', u"/a/b/hostConfig/sqlconn.ini"}, // the leading / is never examined
      // Shallow: fewer than three separators after the first unit, so the name is
      // appended to the whole path and names no file.
      {u"X:\\host.exe", u'\\', u"X:\\host.exeConfig\\sqlconn.ini"},
      {u"/a/host", u'/', u"/a/hostConfig/sqlconn.ini"},
      {u"\\\\host", u'\\', u"\\\\hostConfig\\sqlconn.ini"}, // the first unit is never examined
      {u"", u'/', u"<none>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingsPath(c.executable, c.separator), c.expected) << platform::Utf16ToUtf8(c.executable);
  }
}

TEST(SettingsPath, TooLongForItsBufferGivesNoPath) {
  // 241 + "Config/sqlconn.ini" (18) = 259 units fits; one more does not.
  const std::u16string base = u"/a/b/c/";
  const std::u16string fits = u"/" + std::u16string(239, u'x') + u"/";
  ASSERT_EQ(fits.size(), 241u);
  // The input is 249 units long and passes the first length check, so this case and the next turn
  // on the length of the finished path.
  EXPECT_EQ(SettingsPath(fits + u"b/c/host", u'/'), fits + u"Config/sqlconn.ini");
  const std::u16string tooLong = u"/" + std::u16string(240, u'x') + u"/";
  EXPECT_EQ(SettingsPath(tooLong + u"b/c/host", u'/'), u"<none>");
  // Here the executable path alone has 308 units and is refused before the scan for separators.
  EXPECT_EQ(SettingsPath(u"/" + std::u16string(300, u'x') + base, u'/'), u"<none>");
}

// Gives each test its own folder, removed afterwards with everything in it.
class SettingsFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Two random numbers in the name keep runs at the same time apart; create_directory returns
    // false for an existing folder, which fails the setup.
    m_directory = (std::filesystem::temp_directory_path() /
                   ("settings-" + std::to_string(std::random_device()()) + std::to_string(std::random_device()())))
                      .string();
    ASSERT_TRUE(std::filesystem::create_directory(m_directory));
  }
  void TearDown() override { std::filesystem::remove_all(m_directory); }

  std::u16string Write(const std::string& content) {
    const std::string path = m_directory + "/sqlconn.ini";
    // The temporary stream is closed at the end of the statement, so the content is written before
    // the path is handed out. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << content;
    return platform::Utf8ToUtf16(path);
  }

  static DbSettings Load(const std::u16string& path) {
    FallbackCredentials fallback{};
    // Seven units are the six letters and the terminator.
    std::copy_n(u"fbuser", 7, fallback.user);
    std::copy_n(u"fbpass", 7, fallback.pass);
    DbSettings settings;
    // Filling the settings with non-zero bytes first makes a slot that LoadDbSettings leaves
    // unwritten or unterminated show up in the comparisons.
    std::fill_n(reinterpret_cast<char*>(&settings), sizeof settings, '\x5A');
    LoadDbSettings(CIniFile(path.c_str()), fallback, settings);
    return settings;
  }

  std::string m_directory;
};

TEST_F(SettingsFileTest, MissingFileGivesEveryFallback) {
  const DbSettings settings = Load(u"/nonexistent/Config/sqlconn.ini");
  EXPECT_EQ(std::u16string(settings.addr), u"127.0.0.1");
  EXPECT_EQ(settings.port, 56788);
  EXPECT_EQ(std::u16string(settings.user), u"fbuser");
  EXPECT_EQ(std::u16string(settings.pass), u"fbpass");
  EXPECT_EQ(std::u16string(settings.tls), u"off");
  EXPECT_EQ(std::u16string(settings.ca), u"");
}

TEST_F(SettingsFileTest, ReadsTheTlsKeys) {
  // The blank inside the file name must survive as part of the value.
  const DbSettings settings = Load(Write("[sqlconn]\ntls=verify\nca=/etc/ssl/seclog ca.pem\n"));
  EXPECT_EQ(std::u16string(settings.tls), u"verify");
  EXPECT_EQ(std::u16string(settings.ca), u"/etc/ssl/seclog ca.pem");
}

TEST_F(SettingsFileTest, ReadsEveryKeyAndCutsToTheSettingsWidth) {
  // 70 units are cut to 63 and the 40 of the user to 31, each leaving room for the terminator. The
  // semicolon and the quote in the password must come through as plain characters.
  const std::string longAddr(70, 'h');
  const DbSettings settings = Load(Write("[sqlconn]\naddr=" + longAddr + "\nport=3307\nuser=" + std::string(40, 'u') +
                                         "\npass=p;w=\"x\n"));
  EXPECT_EQ(std::u16string(settings.addr), std::u16string(63, u'h'));
  EXPECT_EQ(settings.port, 3307);
  EXPECT_EQ(std::u16string(settings.user), std::u16string(31, u'u'));
  EXPECT_EQ(std::u16string(settings.pass), u"p;w=\"x");
}

TEST_F(SettingsFileTest, PortIsReadLikeTheRunTimeDoes) {
  const struct {
    const char* value;
    // An empty value counts as present and gives 0, not the fallback 56788; a number too large for
    // 32 bits stops at INT32_MAX.
    int32_t expected;
  } cases[] = {{"abc", 0}, {"  -12", -12}, {"3306abc", 3306}, {"+7", 7}, {"", 0}, {"99999999999", INT32_MAX}};
  for (const auto& c : cases) {
    EXPECT_EQ(Load(Write(std::string("[sqlconn]\nport=") + c.value + "\n")).port, c.expected) << c.value;
  }
}

// Only a file that is there but cannot be read is reported; a folder in the
// file's place is one (the host's test of another account is the other).
TEST_F(SettingsFileTest, AFileThatCannotBeReadIsReportedAMissingOneIsNot) {
  struct Capture {
    std::vector<std::u16string> texts;
    static void Receive(std::u16string_view text, void* context) {
      static_cast<Capture*>(context)->texts.emplace_back(text);
    }
  };
  const std::u16string folder = platform::Utf8ToUtf16(m_directory + "/folder.ini");
  std::filesystem::create_directory(m_directory + "/folder.ini");
  const struct {
    std::u16string path;
    bool bReported;
  } cases[] = {{Write("[sqlconn]\n"), false}, {u"/nonexistent/Config/sqlconn.ini", false}, {folder, true}};
  for (const auto& c : cases) {
    Capture capture;
    platform::SetDebugOutputSink(&Capture::Receive, &capture);
    EXPECT_EQ(ReportUnreadableSettings(CIniFile(c.path.c_str())), c.bReported);
    platform::SetDebugOutputSink(nullptr, nullptr);
    const std::vector<std::u16string> expected =
        c.bReported ? std::vector<std::u16string>{std::u16string(SETTINGS_UNREADABLE_TEXT) + c.path}
                    : std::vector<std::u16string>{};
    EXPECT_EQ(capture.texts, expected) << platform::Utf16ToUtf8(c.path);
  }
  EXPECT_EQ(Load(folder).port, 56788) << "the values still fall back";
}

TEST_F(SettingsFileTest, IntegerFallbackIsWrittenUnsigned) {
  // The section exists without the key, so the fallback is used although the file can be read.
  const CIniFile iniFile(Write("[sqlconn]\n").c_str());
  EXPECT_EQ(iniFile.ReadInt(u"port", 56788), 56788);
  // -1 becomes the text 4294967295, which reads back saturated.
  EXPECT_EQ(iniFile.ReadInt(u"port", -1), INT32_MAX);
}

// Sets the variable in the C run-time's environment, which getenv reads; an
// empty value removes it.
void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  ASSERT_EQ(_putenv_s(name, value), 0);
#else
  ASSERT_EQ(*value ? setenv(name, value, 1) : unsetenv(name), 0);
#endif
}

TEST(FallbackCredentials, ComeFromTheEnvironment) {
  SetEnvironment("QUARVELIN_DB_USER", "deploy");
  SetEnvironment("QUARVELIN_DB_PASSWORD", "s3cr;et");
  FallbackCredentials credentials = ReadFallbackCredentials();
  EXPECT_EQ(std::u16string(credentials.user), u"deploy");
  EXPECT_EQ(std::u16string(credentials.pass), u"s3cr;et");
  // Removing the variables checks the unset case and keeps the values from later tests in the same
  // process.
  SetEnvironment("QUARVELIN_DB_USER", "");
  SetEnvironment("QUARVELIN_DB_PASSWORD", "");
  credentials = ReadFallbackCredentials();
  EXPECT_EQ(credentials.user[0], 0);
  EXPECT_EQ(credentials.pass[0], 0);
}

} // namespace
