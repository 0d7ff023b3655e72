/*
 * Checks how a log row's values become numbers and SQL text: addresses turn into host-order
 * integers, a row into an INSERT with its values written in, and a row count into a batch
 * statement with placeholders. The rendering tests start from one sample row, change one or two
 * fields, and search for or rebuild the text around them. They therefore depend on that row's
 * exact values and on the column order.
 */
#include "db/SecLogRow.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "platform/AnsiConversion.h"
#include "platform/InetAddress.h"
#include "platform/Utf.h"

namespace {

TEST(MachineIpToInt, ParsesDottedAddressesIntoHostOrder) {
  const struct {
    const char16_t* text;
    uint32_t expected;
  } cases[] = {
      {u"10.0.0.1", 167772161u},
      {u"172.16.0.5", 2886729733u},
      {u"0.0.0.0", 0u},
      {u"255.255.255.255", 4294967295u},
      {u"not an address", 4294967295u},
      {u"", 4294967295u},
      {u"256.1.1.1", 4294967295u},
  };
  for (const auto& c : cases) EXPECT_EQ(MachineIpToInt(c.text), c.expected);
  EXPECT_EQ(MachineIpToInt(nullptr), 4294967295u);
}

// Plain dotted quads are read without the address parser; every text, plain
// or not, must give what the parser gives.
TEST(MachineIpToInt, GivesWhatTheAddressParserGives) {
  // Leading zeros, hex parts, too few or too many parts and stray characters are where a plain
  // decimal reader could part ways with the parser. The expected value is computed from the
  // parser, not written down here.
  const char16_t* const texts[] = {
      u"1.2.3.4",   u"10.0.0.1",  u"0.0.0.0",     u"255.255.255.255", u"192.168.100.200", u"256.1.1.1",
      u"1.2.3.256", u"01.2.3.4",  u"1.2.3.010",   u"1.2.3.08",        u"1.2.3",           u"1.2.3.4.5",
      u"1..2.3",    u".1.2.3",    u"1.2.3.",      u"1.2.3.4 ",        u"1.2.3.4x",        u"1234.1.1.1",
      u"0x1.2.3.4", u"1.2.3.0x4", u"4294967295",  u"1.2.3.-4",        u"+1.2.3.4",        u"",
  };
  for (const char16_t* text : texts) {
    const uint32_t parsed =
        platform::ntohl(platform::inet_addr(platform::WideToAnsi(std::u16string_view(text)).c_str()));
    EXPECT_EQ(MachineIpToInt(text), parsed) << platform::Utf16ToUtf8(text);
    // A measured text is read no further than its end, whatever follows it.
    const std::u16string followed = std::u16string(text) + u"7.8";
    EXPECT_EQ(MachineIpToInt(std::u16string_view(followed).substr(0, followed.size() - 3)), parsed)
        << platform::Utf16ToUtf8(text);
  }
}

#if !defined(_WIN32)
// Outside Windows a non-ASCII digit becomes '?' and is rejected. (Windows'
// ANSI code page decides there: 1252 maps a full-width digit to its ASCII one.)
TEST(MachineIpToInt, RejectsNonAsciiDigits) {
  EXPECT_EQ(MachineIpToInt(u"\uFF11.0.0.1"), 4294967295u);
  EXPECT_EQ(MachineIpToInt(u"192.168.\u0661.1"), 4294967295u);
}
#endif

// The address text and IntIP are separate fields that agree here only because both are given;
// changing one leaves the other as it was.
SecLogRow SampleRow() {
  return SecLogRow{u"ID", u"M1", u"G1", u"10.0.0.1", 167772161u, u"U1", u"UG1", 7, -2, u"<Item a='1'/>", 3, u"2026-12-22 10:00:00"};
}

TEST(RenderSecLogInsert, PutsEachValueInThePlaceOfItsParameter) {
  EXPECT_EQ(RenderSecLogInsert(SampleRow()),
            u"INSERT INTO SecLog011103 (Id, MachineID, MachineGroupID, MachineIP, IntIP, UserId, UserGroupId, "
            u"ModProject, ModType, ModDetails, LogGrade, AddTime) VALUES ('ID', 'M1', 'G1', '10.0.0.1', 167772161, "
            u"'U1', 'UG1', 7, -2, '<Item a='1'/>', 3, '2026-12-22 10:00:00')");
  SecLogRow row = SampleRow();
  row.IntIP = 4294967295u;
  row.ModProject = INT32_MIN;
  // The neighbouring value and the comma are part of the search, so a number with a missing or
  // extra digit, or one in the wrong column, does not match.
  EXPECT_NE(RenderSecLogInsert(row).find(u"'10.0.0.1', 4294967295, "), std::u16string::npos);
  EXPECT_NE(RenderSecLogInsert(row).find(u"'UG1', -2147483648, "), std::u16string::npos);
}

// Numbers of every digit count, at the steps where a digit is added.
TEST(RenderSecLogInsert, WritesNumbersOfEveryLengthInDecimal) {
  const uint32_t unsignedValues[] = {0u, 9u, 10u, 99u, 100u, 101u, 1000u, 65536u, 999999999u, 4294967295u};
  const int32_t signedValues[] = {0, -1, 9, -10, 99, -100, 1001, -123456789, INT32_MAX, INT32_MIN};
  // The two arrays are paired by index and the loop is bounded by the signed one, so they must
  // stay equally long.
  for (size_t i = 0; i < std::size(signedValues); ++i) {
    SecLogRow row = SampleRow();
    row.IntIP = unsignedValues[i];
    row.ModType = signedValues[i];
    const std::u16string expected = u"'10.0.0.1', " + platform::Utf8ToUtf16(std::to_string(unsignedValues[i])) +
                                    u", 'U1', 'UG1', 7, " + platform::Utf8ToUtf16(std::to_string(signedValues[i])) +
                                    u", '";
    EXPECT_NE(RenderSecLogInsert(row).find(expected), std::u16string::npos) << i;
  }
}

// Every short length of a value, each copied whole and nothing more.
TEST(RenderSecLogInsert, CopiesValuesOfEveryShortLengthWhole) {
  const std::u16string expected =
      u"INSERT INTO SecLog011103 (Id, MachineID, MachineGroupID, MachineIP, IntIP, UserId, UserGroupId, "
      u"ModProject, ModType, ModDetails, LogGrade, AddTime) VALUES ('ID', 'M1', 'G1', '10.0.0.1', 167772161, "
      u"'U1', 'UG1', 7, -2, '<Item a='1'/>', 3, '2026-12-22 10:00:00')";
  for (size_t length = 0; length <= 40; ++length) {
    std::u16string value;
    for (size_t i = 0; i < length; ++i) value += static_cast<char16_t>(u'a' + i % 26);
    SecLogRow row = SampleRow();
    row.MachineID = value;
    row.ModDetails = value;
    std::u16string uncut = expected;
    // The counts are the lengths of the quoted sample values: 15 units for the details with their
    // outer quotes, 4 for 'M1'. They must change along with the sample row.
    uncut.replace(uncut.find(u"'<Item"), 15, u"'" + value + u"'");
    uncut.replace(uncut.find(u"'M1'"), 4, u"'" + value + u"'");
    EXPECT_EQ(RenderSecLogInsert(row), uncut) << length;
  }
}

TEST(RenderSecLogInsert, FormatCharactersInValuesAreCopiedLiterally) {
  SecLogRow row = SampleRow();
  row.MachineID = u"%s%n%d%%";
  EXPECT_NE(RenderSecLogInsert(row).find(u"'%s%n%d%%'"), std::u16string::npos);
}

// Whatever the length of the details, the text is the first 4,095 units of
// the uncut rendering, with its NUL right after it.
TEST(RenderSecLogInsert, IsCutTo4095UnitsAndTerminated) {
  const std::u16string head =
      u"INSERT INTO SecLog011103 (Id, MachineID, MachineGroupID, MachineIP, IntIP, UserId, UserGroupId, "
      u"ModProject, ModType, ModDetails, LogGrade, AddTime) VALUES ('ID', 'M1', 'G1', '10.0.0.1', 167772161, "
      u"'U1', 'UG1', 7, -2, '";
  const std::u16string tail = u"', 3, '2026-12-22 10:00:00')";
  // With this many units of details the whole statement is exactly 4,095 units long. One more
  // loses the closing parenthesis, two more also the quote before it. At fits + tail.size() the
  // text ends with the last unit of the details, and at 5000 the details themselves are cut.
  const size_t fits = 4095 - head.size() - tail.size();
  for (const size_t length : {size_t(0), fits - 1, fits, fits + 1, fits + 2, fits + tail.size(), size_t(5000)}) {
    const std::u16string details(length, u'x');
    SecLogRow row = SampleRow();
    row.ModDetails = details;
    const std::u16string uncut = head + details + tail;
    const CSecLogInsertText text(row);
    EXPECT_EQ(text.View(), std::u16string_view(uncut).substr(0, 4095)) << length;
    // This reads one unit past the view, which is valid only because the terminator is stored
    // there and the text object is still alive.
    EXPECT_EQ(text.View().data()[text.View().size()], u'\0') << length;
    EXPECT_EQ(RenderSecLogInsert(row), text.View()) << length;
  }
}

} // namespace

namespace {

TEST(SecLogBatchStatement, RepeatsTheGroupOfPlaceholdersOncePerRow) {
  EXPECT_EQ(SecLogBatchStatement(1), INSERT_SEC_LOG_TEXT);
  const std::u16string group = u"(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  for (const size_t rows : {size_t(2), size_t(3), MAX_BATCH_ROWS}) {
    std::u16string expected(INSERT_SEC_LOG_TEXT);
    // The one-row statement already holds the first group, so three rows add two more. A group has
    // twelve placeholders, one for each column.
    for (size_t row = 1; row < rows; ++row) expected += u", " + group;
    EXPECT_EQ(SecLogBatchStatement(rows), expected) << rows;
  }
  EXPECT_THROW(SecLogBatchStatement(MAX_BATCH_ROWS + 1), std::out_of_range);
}

} // namespace
