// The library's own profile reader (the form used where the system has none)
// and the system's GetPrivateProfileStringW, over the same files. Where they
// differ the table names the system's answer and why the difference stands.
#include "platform/ProfileReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/ProfileReaderSample.h"
#include "platform/Utf.h"

namespace {

struct Query {
  const char16_t* section;
  const char16_t* key;
  // The system's answer where it differs from the own reader's, else null.
  const char16_t* systemAnswer = nullptr;
};

struct FileCase {
  const char* name;
  std::string bytes;
  std::vector<Query> queries;
};

std::string Utf16LittleEndianWithBom(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::u16string Read(decltype(&platform::GetPrivateProfileString) reader, const std::filesystem::path& path,
                    const Query& query, uint32_t capacity) {
  char16_t out[512];
  const uint32_t length = reader(query.section, query.key, u"FALLBACK", out, capacity, path.u16string().c_str());
  EXPECT_EQ(length, std::u16string(out).size());
  return out;
}

TEST(ProfileReaderComparison, TheOwnReaderAgreesWithTheSystemsButForTheNamedDifferences) {
  const FileCase files[] = {
      {"rules of the settings file",
       PROFILE_RULES_SAMPLE,
       {{u"sqlconn", u"addr"}, {u"SQLCONN", u"Addr"}, {u"sqlconn", u"user"}, {u"sqlconn", u"path"},
        {u"sqlconn", u"single"}, {u"sqlconn", u"mismatched"}, {u"sqlconn", u"inner"}, {u"sqlconn", u"spaced"},
        {u"sqlconn", u"empty"}, {u"sqlconn", u"emptyquotes"}, {u"sqlconn", u"tab"}, {u"sqlconn", u"my key"},
        {u"sqlconn", u"noequals"}, {u"sqlconn", u"port"}, {u"sqlconn", u"missing"}, {u"absent", u"addr"},
        {u"other", u"addr"}, {u"sqlconn", u"; indented comment", u"1"}}}, // no comments: below
      {"comment lines",
       "[sqlconn]\n"
       ";addr=commented\n"
       "   ; port=1\n"
       "user=u\n",
       // The system knows no comments: a line of ';' is a key like another.
       // The difference stands: no setting is named with a ';', and the own
       // reader's lister does not report commented-out lines as unread keys.
       {{u"sqlconn", u";addr", u"commented"}, {u"sqlconn", u"; port", u"1"}, {u"sqlconn", u"user"}}},
      {"a section repeated",
       "[sqlconn]\naddr=first\n[other]\nx=1\n[sqlconn]\naddr=again\nport=2\n",
       {{u"sqlconn", u"addr"}, {u"sqlconn", u"port"}}},
      {"a section line without its bracket", "[sqlconn\naddr=x\n", {{u"sqlconn", u"addr"}}},
      {"line ends of every kind", "[sqlconn]\raddr=cr\r\nport=crlf\nuser=lf", {{u"sqlconn", u"addr"}, {u"sqlconn", u"port"}, {u"sqlconn", u"user"}}},
      {"UTF-8 with BOM", "\xEF\xBB\xBF[sqlconn]\nuser=\xE5\xBC\xA0\n", {{u"sqlconn", u"user"}}},
      {"UTF-16LE with BOM", Utf16LittleEndianWithBom(u"[sqlconn]\r\nuser=\u5F20\u4E09\r\n"), {{u"sqlconn", u"user"}}},
      {"a long value", "[sqlconn]\naddr=" + std::string(300, 'a') + "\n", {{u"sqlconn", u"addr"}}},
  };
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("profile-compare-" + std::to_string(std::random_device()()));
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  for (const FileCase& file : files) {
    const std::filesystem::path path = folder / "sqlconn.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file.bytes;
    for (const Query& query : file.queries) {
      for (const uint32_t capacity : {256u, 4u}) {
        const std::u16string own = Read(&platform::ReadProfileStringPortably, path, query, capacity);
        const std::u16string system = Read(&platform::GetPrivateProfileString, path, query, capacity);
        std::u16string expected = query.systemAnswer ? query.systemAnswer : own;
        if (expected.size() >= capacity) expected.resize(capacity - 1);
        EXPECT_EQ(system, expected) << file.name << ": [" << platform::Utf16ToUtf8(query.section) << "] "
                                    << platform::Utf16ToUtf8(query.key) << ", capacity " << capacity
                                    << "; the own reader gives " << platform::Utf16ToUtf8(own);
      }
    }
  }
  std::filesystem::remove_all(folder);
}

} // namespace
