/*
 * Checks how one JSON object or one raw byte body becomes a change record, and which inputs are
 * refused with the name of the field at fault. The JSON tests build a line, parse it and compare
 * slots, body size or the thrown error; some compare the body byte by byte with an empty one. The
 * raw tests grow one byte string step by step until it is just long enough to be accepted. No
 * state is shared between tests, and widths are counted in UTF-16 units throughout.
 */
#include "tools/host/RecordJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/FixedText.h"
#include "platform/Utf.h"

namespace {

std::string Repeat(const std::string& text, size_t count) {
  std::string out;
  for (size_t index = 0; index < count; ++index) out += text;
  return out;
}

// The slot's text is copied into a string of its own, so that EXPECT_EQ can compare it directly
// with a u"" literal.
std::u16string SlotOf(const char16_t* slot, size_t width) { return std::u16string(SlotText(slot, width)); }

TEST(RecordJson, FieldsLandInTheirSlots) {
  // Each field gets a different value, so a text that lands in a neighbouring slot shows up as a
  // mismatch.
  const CRecordBody body = ParseRecordJson(
      R"({"Prefix":-7,"ExtraValue":1012,"LogGrade":2,"AddTime":"2024-03-04 08:21:10","MachineIP":"172.20.8.14",)"
      R"("MachineID":"M","ExtraText1":"E1","MachineGroupID":"总部/财务部","UserId":"吉𠮷","UserGroupId":"G",)"
      R"("ExtraText2":"E2","ModDetails":"<Item ChangType=\"1\"/>"})");
  const ChangeLogRecord& record = body.Record();
  EXPECT_EQ(record.Prefix, -7);
  EXPECT_EQ(record.ExtraValue, 1012);
  EXPECT_EQ(record.LogGrade, 2);
  EXPECT_EQ(SlotOf(record.AddTime, 32), u"2024-03-04 08:21:10");
  EXPECT_EQ(SlotOf(record.MachineIP, 32), u"172.20.8.14");
  EXPECT_EQ(SlotOf(record.MachineID, 64), u"M");
  EXPECT_EQ(SlotOf(record.ExtraText1, 64), u"E1");
  EXPECT_EQ(SlotOf(record.MachineGroupID, 64), u"总部/财务部");
  // The second character lies outside the Basic Multilingual Plane, so its four UTF-8 bytes must
  // become a surrogate pair: the slot holds three units for two characters.
  EXPECT_EQ(SlotOf(record.UserId, 64), u"吉\U00020BB7");
  EXPECT_EQ(SlotOf(record.UserGroupId, 64), u"G");
  EXPECT_EQ(SlotOf(record.ExtraText2, 576), u"E2");
  EXPECT_EQ(std::u16string(ModDetailsOf(&record)), u"<Item ChangType=\"1\"/>");
  // The details are 21 units long, and the body adds one zero unit to end them.
  EXPECT_EQ(body.Size(), CHANGE_LOG_FIXED_SIZE + (21 + 1) * sizeof(char16_t));
}

TEST(RecordJson, MissingFieldsAreZeroOrEmpty) {
  const CRecordBody body = ParseRecordJson(R"({"UserId":"guest"})");
  const CRecordBody empty = CRecordBody::Empty();
  ASSERT_EQ(body.Size(), empty.Size());
  CRecordBody expected = CRecordBody::Empty();
  // Only the five letters are copied, since the empty body already holds zeros behind them. The
  // comparison below then covers the whole body, so stray bytes in other slots fail too.
  std::memcpy(expected.Record().UserId, u"guest", 5 * sizeof(char16_t));
  EXPECT_EQ(std::memcmp(body.Data(), expected.Data(), body.Size()), 0);
}

TEST(RecordJson, FullWidthTextsFitAndOneMoreDoesNot) {
  struct Case {
    const char* field;
    size_t width;
  };
  for (const Case& c : {Case{"AddTime", 32}, Case{"MachineIP", 32}, Case{"MachineID", 64}, Case{"ExtraText1", 64},
                        Case{"MachineGroupID", 64}, Case{"UserId", 64}, Case{"UserGroupId", 64},
                        Case{"ExtraText2", 576}}) {
    SCOPED_TRACE(c.field);
    // This character is three bytes in UTF-8 but one UTF-16 unit, so a limit counted in bytes
    // would fail here. Neither byte of the unit (U+53D8) is zero, which lets the scan below find
    // both ends of the text exactly; an ASCII letter would hide its zero high byte.
    const std::string full = Repeat("变", c.width - 1);
    const CRecordBody body = ParseRecordJson(std::string(R"({")") + c.field + R"(":")" + full + R"("})");
    // The text must sit in its own slot and nowhere else: the body differs from
    // an empty one only inside that slot.
    const CRecordBody empty = CRecordBody::Empty();
    // Starting past the end marks "no difference found": if the text landed nowhere, first stays
    // at the body's size and the ASSERT_LT below stops the test.
    size_t first = body.Size();
    size_t last = 0;
    for (size_t offset = 0; offset < body.Size(); ++offset) {
      if (body.Data()[offset] != empty.Data()[offset]) {
        first = std::min(first, offset);
        last = offset;
      }
    }
    ASSERT_LT(first, body.Size());
    // For a width of 32 that is 31 units, or 62 bytes; the last unit of the slot stays zero.
    EXPECT_EQ(last - first + 1, (c.width - 1) * sizeof(char16_t));
    const auto* slot = reinterpret_cast<const char16_t*>(body.Data() + first);
    EXPECT_EQ(platform::Utf16ToUtf8(SlotText(slot, c.width)), full);

    try {
      // The added x brings the text to the slot's full width, which leaves no unit for the
      // terminator.
      ParseRecordJson(std::string(R"({")") + c.field + R"(":")" + full + R"(x"})");
      ADD_FAILURE() << "a text of the slot's full width was accepted";
    } catch (const CRecordError& error) {
      EXPECT_EQ(error.Field(), c.field);
    }
  }
}

TEST(RecordJson, UnusableRecordsNameTheField) {
  struct Case {
    std::string line;
    std::string field;   // empty: the line as a whole
    std::string message; // part of what()
  };
  // An empty field means that the line as a whole is at fault. Columns count from 1: the unclosed
  // object has 13 characters, so its error sits at column 14, just past the end. The nested object
  // with a repeated key must be reported as a wrong type for LogGrade, not as a duplicate.
  const Case cases[] = {
      {R"({"LogGrade":2,"Grade":3})", "Grade", "unknown field"},
      {R"({"logGrade":2})", "logGrade", "unknown field"},
      {R"({"LogGrade":"2"})", "LogGrade", "expected an integer, found a text"},
      {R"({"LogGrade":2.5})", "LogGrade", "found a fractional number"},
      {R"({"LogGrade":true})", "LogGrade", "found a boolean"},
      {R"({"LogGrade":null})", "LogGrade", "found null"},
      {R"({"ExtraValue":2147483648})", "ExtraValue", "outside the 32-bit signed range"},
      {R"({"ExtraValue":-2147483649})", "ExtraValue", "outside the 32-bit signed range"},
      {R"({"UserId":5})", "UserId", "expected a text, found an integer"},
      {R"({"ModDetails":["<Item/>"]})", "ModDetails", "found an array"},
      {R"({"UserId":"a\u0000b"})", "UserId", "NUL"},
      // 16 characters outside the Basic Multilingual Plane are 32 UTF-16 units.
      {R"({"MachineIP":")" + Repeat("😀", 16) + R"("})", "MachineIP", "32 UTF-16 units"},
      {R"({"LogGrade":1,"LogGrade":3})", "LogGrade", "given twice"},
      {R"({"UserId":"a","LogGrade":1,"UserId":"a"})", "UserId", "given twice"},
      {R"({"LogGrade":2)", "", "not JSON: column 14: syntax error"},
      {R"({x)", "", "not JSON: column 2: syntax error"},
      {R"([{"LogGrade":2}])", "", "expected a JSON object"},
      {R"({"LogGrade":{"a":1,"a":2}})", "LogGrade", "found an object"},
      {R"({"LogGrade":2} {"LogGrade":3})", "", "not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    try {
      ParseRecordJson(c.line);
      // ADD_FAILURE does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const CRecordError& error) {
      EXPECT_EQ(error.Field(), c.field);
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(RecordJson, LimitsOfTheIntegerRangeAreAccepted) {
  const CRecordBody body = ParseRecordJson(R"({"Prefix":2147483647,"ExtraValue":-2147483648})");
  EXPECT_EQ(body.Record().Prefix, 2147483647);
  // The lowest int32 is written as a subtraction because 2147483648 does not fit an int, and the
  // minus sign is applied only after the literal has its type.
  EXPECT_EQ(body.Record().ExtraValue, -2147483647 - 1);
}

TEST(RecordJson, LongDetailsAreKeptWhole) {
  // 20 + 5000 * 15 + 7 = 75027 units, more than a 16-bit length could count.
  const std::string details = "<Item ChangType=\"3\">" + Repeat("<New Name=\"x\"/>", 5000) + "</Item>";
  const CRecordBody body = ParseRecordJson(R"({"ModDetails":")" + [&] {
    std::string escaped;
    for (char unit : details) {
      // Quotes are the only characters in these details that JSON needs escaped; there are no
      // backslashes or control characters.
      if (unit == '"') escaped += '\\';
      escaped += unit;
    }
    return escaped;
  }() + R"("})");
  EXPECT_EQ(platform::Utf16ToUtf8(ModDetailsOf(&body.Record())), details);
  // The details are plain ASCII, so their byte count equals their count of UTF-16 units.
  EXPECT_EQ(body.Size(), CHANGE_LOG_FIXED_SIZE + (details.size() + 1) * sizeof(char16_t));
}

TEST(RawBody, NeedsTheFixedPartAndATerminatorInsideTheBody) {
  std::string bytes(CHANGE_LOG_FIXED_SIZE, '\x41'); // every slot full, no terminator: allowed
  EXPECT_THROW(ParseRawBody(bytes), CRecordError);
  // The length is passed because the literal holds zero bytes, at which the plain constructor
  // would stop.
  bytes += std::string("<\0I\0", 4); // details without their zero unit
  EXPECT_THROW(ParseRawBody(bytes), CRecordError);
  bytes += std::string("\0", 1); // half a unit is no terminator
  EXPECT_THROW(ParseRawBody(bytes), CRecordError);
  // The second zero byte completes the unit: the details are now six bytes, that is '<', 'I' and
  // the terminator.
  bytes += std::string("\0", 1);
  const CRecordBody body = ParseRawBody(bytes);
  ASSERT_EQ(body.Size(), bytes.size());
  EXPECT_EQ(std::memcmp(body.Data(), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(std::u16string(ModDetailsOf(&body.Record())), u"<I");
}

TEST(RawBody, AZeroUnitMustStartOnAUnitBoundary) {
  std::string bytes(CHANGE_LOG_FIXED_SIZE, '\0');
  // Read as little-endian units these bytes are 0x0041 and 0x4200. A search for two zero bytes at
  // any offset would wrongly find an end at byte 1.
  bytes += std::string("A\0\0B", 4); // zero bytes straddle two units: no terminator
  EXPECT_THROW(ParseRawBody(bytes), CRecordError);
}

} // namespace
