/*
 * Runs the portable INI reader, its key listing and its file state query against real files. Each
 * test gets a fresh temporary folder; Write puts the given bytes into one file there and returns
 * its path, which Read passes to the reader together with a fallback. The default fallback is a
 * text that none of the files holds, so a result of FALLBACK means the key was not found, while an
 * empty result means it was found with an empty value.
 */
#include "platform/ProfileReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/ProfileReaderSample.h"
#include "platform/Utf.h"

namespace {

// The library's own reader, on every system (on Windows the system's is held
// against it in a table of its own).
class ProfileReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Two random draws keep test processes that run side by side apart. Should the name exist all
    // the same, create_directory returns false and the test stops instead of sharing the folder.
    m_directory = std::filesystem::temp_directory_path() /
                  ("profile-reader-" + std::to_string(std::random_device()()) + std::to_string(std::random_device()()));
    ASSERT_TRUE(std::filesystem::create_directory(m_directory));
  }
  void TearDown() override { std::filesystem::remove_all(m_directory); }

  std::u16string Write(const std::string& bytes) {
    const std::filesystem::path path = m_directory / "sqlconn.ini";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a reader opens it. Binary mode keeps line ends and byte order marks as given. A
    // second call in the same test replaces the file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.u16string();
  }

  static std::u16string Read(const std::u16string& path, const char16_t* section, const char16_t* key,
                             uint32_t capacity = 256, const char16_t* fallback = u"FALLBACK") {
    // `capacity` must lie in 1..512: more would let the reader write past `out`, and with 0 it
    // writes nothing, not even the NUL that the length check below looks for.
    char16_t out[512];
    const uint32_t length = platform::ReadProfileStringPortably(section, key, fallback, out, capacity, path.c_str());
    EXPECT_EQ(length, std::u16string(out).size());
    return out;
  }

  std::filesystem::path m_directory;
};

TEST_F(ProfileReaderTest, ReadsWithWindowsSemantics) {
  // In the sample, [other] with addr=wrong stands before the wanted section, so a reader that
  // ignored sections would return "wrong" here.
  const std::u16string path = Write(PROFILE_RULES_SAMPLE);
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected;
  } cases[] = {
      {u"sqlconn", u"addr", u"10.1.2.3"},          // case-insensitive, trimmed, first wins
      {u"SQLCONN", u"Addr", u"10.1.2.3"},
      {u"sqlconn", u"user", u"quoted user"},       // one pair of quotes removed
      {u"sqlconn", u"path", u"c:\\a;d:\\b ; not a comment"},
      {u"sqlconn", u"single", u"x"},
      {u"sqlconn", u"mismatched", u"\"x'"},
      {u"sqlconn", u"inner", u"a\"b\""},
      {u"sqlconn", u"spaced", u"  inside  "},
      {u"sqlconn", u"empty", u""},
      {u"sqlconn", u"emptyquotes", u""},
      {u"sqlconn", u"tab", u"value"},
      {u"sqlconn", u"my key", u"two words"},
      {u"sqlconn", u"; indented comment", u"FALLBACK"},
      {u"sqlconn", u"noequals", u"FALLBACK"},
      {u"sqlconn", u"port", u"56789"},
      {u"sqlconn", u"missing", u"FALLBACK"},
      {u"absent", u"addr", u"FALLBACK"},
      {u"other", u"addr", u"wrong"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(path, c.section, c.key), c.expected) << platform::Utf16ToUtf8(c.key);
}

// As the system's reader: a repeated section is not read again, and a line
// that does not close its bracket opens no section.
TEST_F(ProfileReaderTest, ReadsOnlyTheFirstSectionOfANameAndNoUnclosedOne) {
  const std::u16string path = Write("[sqlconn]\naddr=first\n[other]\n[SQLCONN]\naddr=again\nport=2\n"
                                    "[other]\nkept=1\n[broken\nuser=u\n");
  EXPECT_EQ(Read(path, u"sqlconn", u"addr"), u"first");
  EXPECT_EQ(Read(path, u"sqlconn", u"port"), u"FALLBACK");
  // The unclosed line is skipped, so user=u counts as a key of the repeated [other] above it and
  // no section named broken exists.
  EXPECT_EQ(Read(path, u"broken", u"user"), u"FALLBACK");
  EXPECT_EQ(Read(path, u"other", u"user"), u"FALLBACK"); // a repeated [other]: not read
}

TEST_F(ProfileReaderTest, ReadsUtf8WithBomAndUtf16LittleEndian) {
  // E5 BC A0 carries the bits 0x5, 0x3C and 0x20: 0x5000 + 0xF00 + 0x20 = 0x5F20.
  EXPECT_EQ(Read(Write("\xEF\xBB\xBF[sqlconn]\nuser=\xE5\xBC\xA0\n"), u"sqlconn", u"user"), u"\u5F20");
  std::string utf16 = "\xFF\xFE";
  for (const char16_t unit : std::u16string(u"[sqlconn]\r\nuser=\u5F20\u4E09\r\n")) {
    // Low byte first, as the mark FF FE announces: 0x5F20 is written as 20 5F.
    utf16.push_back(static_cast<char>(unit & 0xFF));
    utf16.push_back(static_cast<char>(unit >> 8));
  }
  EXPECT_EQ(Read(Write(utf16), u"sqlconn", u"user"), u"\u5F20\u4E09");
}

TEST_F(ProfileReaderTest, CutsToCapacityMinusOne) {
  const std::u16string path = Write("[sqlconn]\naddr=abcdefgh\n");
  // Four units hold three of the value and the NUL; the fallback is cut in the same way. A
  // capacity of 1 leaves room for the NUL alone.
  EXPECT_EQ(Read(path, u"sqlconn", u"addr", 4), u"abc");
  EXPECT_EQ(Read(path, u"sqlconn", u"missing", 4, u"fallback"), u"fal");
  EXPECT_EQ(Read(path, u"sqlconn", u"addr", 1), u"");
}

TEST_F(ProfileReaderTest, MissingFileOrPathGivesTheFallback) {
  EXPECT_EQ(Read(u"/nonexistent/dir/sqlconn.ini", u"sqlconn", u"addr"), u"FALLBACK");
  EXPECT_EQ(Read(u"", u"sqlconn", u"addr"), u"FALLBACK");
  const std::u16string folder = (m_directory / "folder.ini").u16string();
  std::filesystem::create_directory(folder);
  EXPECT_EQ(Read(folder, u"sqlconn", u"addr"), u"FALLBACK") << "a folder in the file's place";
  EXPECT_TRUE(platform::ListProfileKeys(folder.c_str()).empty());

  using platform::ProfileFileState;
  // A folder exists but cannot be read as a file, so it is Unreadable, whereas an empty path
  // counts as Missing.
  EXPECT_EQ(platform::GetProfileFileState(folder.c_str()), ProfileFileState::Unreadable);
  EXPECT_EQ(platform::GetProfileFileState(u"/nonexistent/dir/sqlconn.ini"), ProfileFileState::Missing);
  EXPECT_EQ(platform::GetProfileFileState(u""), ProfileFileState::Missing);
  EXPECT_EQ(platform::GetProfileFileState(Write("[sqlconn]\n").c_str()), ProfileFileState::Readable);
  char16_t out[8];
  // This goes through the public function, not the portable reader that Read calls. A null
  // fallback stands for empty text: length 0, and still a terminator in `out`.
  EXPECT_EQ(platform::GetPrivateProfileString(u"sqlconn", u"addr", nullptr, out, 8, u"/nonexistent"), 0u);
  EXPECT_EQ(out[0], 0);
}

TEST_F(ProfileReaderTest, ListsSectionsAndKeysInFileOrder) {
  const std::u16string path = Write("stray=1\n; comment=no\n[ SqlConn ]\n  Addr = x ; kept\nnot a key\n"
                                    "[other]\n[sqlconn]\nusr=y\n");
  using Keys = std::vector<std::pair<std::u16string, std::u16string>>;
  // ProfileKey declares no comparison, so the entries are copied into pairs, which compare as a
  // whole list.
  Keys keys;
  for (const platform::ProfileKey& entry : platform::ListProfileKeys(path.c_str())) {
    keys.emplace_back(entry.section, entry.key);
  }
  // Unlike a lookup, the listing also reports the repeated [sqlconn] and its key. The comment and
  // the line without '=' yield no entry, and a key before the first section has an empty section
  // name.
  EXPECT_EQ(keys, (Keys{{u"", u"stray"}, {u"SqlConn", u""}, {u"SqlConn", u"Addr"}, {u"other", u""},
                        {u"sqlconn", u""}, {u"sqlconn", u"usr"}}));
  EXPECT_TRUE(platform::ListProfileKeys((path + u"-missing").c_str()).empty());
}

} // namespace
