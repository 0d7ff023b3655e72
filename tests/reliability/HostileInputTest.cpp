// Hostile input through the loaded Quarvelin.so against the real server: full
// slots without a terminator, huge and random details, the parser's hostile
// shapes, SQL and format syntax in every text, host objects that fail the
// module. Bodies are exact heap allocations, so an over-read shows under
// AddressSanitizer. Wherever the database accepts a row it must hold exactly
// what was sent; elsewhere the module must say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/ChangeRecords.h"
#include "platform/Utf.h"
#include "saclient/SAConnection.h"
#include "tests/support/MessagePathFixture.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestHost.h"

namespace {

using Sequence = std::vector<std::pair<unsigned long, std::string>>;

const std::u16string INSERT_FAILED = u"SecLog011103 \u63D2\u5165\u6570\u636E\u5E93\u5931\u8D25";
constexpr size_t MIB = size_t{1} << 20;

template <size_t Width>
void Put(char16_t (&slot)[Width], const std::u16string& text) {
  ASSERT_LT(text.size(), Width);
  std::memset(slot, 0, sizeof slot);
  std::memcpy(slot, text.data(), text.size() * sizeof(char16_t));
}

template <size_t Width>
void Fill(char16_t (&slot)[Width], char16_t unit) {
  std::fill(std::begin(slot), std::end(slot), unit);
}

std::u16string Repeat(const std::u16string& unit, size_t units) {
  std::u16string text;
  text.reserve(units + unit.size());
  while (text.size() < units) text += unit;
  return text;
}

// The parser's hostile shapes at about `units` units each, every one with an
// Item carrying ChangType 5 and ChangProject 9 to be found.
struct HostileShape {
  const char* name;
  std::function<std::u16string(size_t)> make;
};

const std::u16string ITEM_OPEN = u"<Item ChangType=\"5\" ChangProject=\"9\">";

const HostileShape HOSTILE_SHAPES[] = {
    {"unclosed", [](size_t units) { return ITEM_OPEN + Repeat(u"<a>", units); }},
    {"lone_end_tags", [](size_t units) { return ITEM_OPEN + Repeat(u"<a>", units * 3 / 7) + Repeat(u"</z>", units * 4 / 7); }},
    {"lt_lt", [](size_t units) { return ITEM_OPEN + Repeat(u"<<", units); }},
    {"lt_space", [](size_t units) { return ITEM_OPEN + Repeat(u"< ", units); }},
    {"many_attributes",
     [](size_t units) {
       std::u16string text = u"<Item";
       for (size_t index = 0; text.size() < units; ++index) {
         text += u" a" + testdb::Utf16(std::to_string(index)) + u"=\"vvvvvvvvvv\"";
       }
       return text + u" ChangType=\"5\" ChangProject=\"9\"/>";
     }},
    {"huge_value",
     [](size_t units) { return u"<Item Note=\"" + Repeat(u"lorem ipsum ", units) + u"\" ChangType=\"5\" ChangProject=\"9\"/>"; }},
    {"comments_pis",
     [](size_t units) { return ITEM_OPEN + Repeat(u"<!--cc-->", units / 2) + Repeat(u"<?p cc?>", units / 2) + u"</Item>"; }},
    {"deep_nesting",
     [](size_t units) { return ITEM_OPEN + Repeat(u"<aa>", units * 4 / 9) + Repeat(u"</aa>", units * 5 / 9) + u"</Item>"; }},
};

class HostileInput : public testsupport::CMessagePathFixture {
protected:
  HostileInput() : CMessagePathFixture(QUARVELIN_MODULE_PATH, "rel-") {}

  ChangeLogRecord Record(const std::u16string& machineId, int32_t grade = 2) const {
    ChangeLogRecord record{};
    record.LogGrade = grade;
    Put(record.AddTime, u"2026-12-22 14:00:00");
    Put(record.MachineIP, u"10.0.0.1");
    Put(record.MachineID, machineId);
    return record;
  }

  // The handler's result; the message holds an exact copy of `body`.
  int32_t Send(std::vector<unsigned char> body) { return SendBody(std::move(body), &m_connection); }
};

// Every slot full of units that are not zero, several of them not ASCII or
// lone surrogates, and no details at all: each value is taken as its width
// minus one units, in the row (lone surrogates as U+FFFD) and in the alert.
TEST_F(HostileInput, SlotsWithoutTerminatorAreCutToTheirWidth) {
  ChangeLogRecord record;
  std::memset(&record, 0xA5, sizeof record);
  record.LogGrade = INT32_MAX;
  Fill(record.AddTime, u'\xD800');
  Fill(record.MachineIP, u'\x00E9');
  Fill(record.ExtraText1, u'\xDC00');
  Fill(record.MachineGroupID, u'\x4E2D');
  Fill(record.UserId, u'\xFFFD');
  Fill(record.UserGroupId, u'g');
  Fill(record.ExtraText2, u'\xDBFF');
  const std::u16string machineId = m_machineId + std::u16string(64 - m_machineId.size(), u'M');
  std::memcpy(record.MachineID, machineId.data(), sizeof record.MachineID);
  ASSERT_EQ(Send(MakeBody(record, u"")), 0);

  const std::vector<testdb::Row> rows = Rows(machineId.substr(0, 63));
  ASSERT_EQ(rows.size(), 1u);
  const auto utf8 = [](char16_t unit, size_t count) { return platform::Utf16ToUtf8(std::u16string(count, unit)); };
  EXPECT_EQ(rows[0][2], utf8(u'\x4E2D', 63));
  EXPECT_EQ(rows[0][3], utf8(u'\x00E9', 31));
  EXPECT_EQ(rows[0][4], "4294967295");
  EXPECT_EQ(rows[0][5], utf8(u'\xFFFD', 63));
  EXPECT_EQ(rows[0][6], std::string(63, 'g'));
  EXPECT_EQ(rows[0][9], "");
  EXPECT_EQ(rows[0][10], std::to_string(INT32_MAX));
  EXPECT_EQ(rows[0][11], utf8(u'\xFFFD', 31));

  const std::vector<CTestPacket*> sent = m_server.connectManager.Sent();
  ASSERT_EQ(sent.size(), 1u);
  ChangeAlertPacket alert;
  ASSERT_EQ(sent[0]->m_data.size(), sizeof alert);
  std::memcpy(&alert, sent[0]->m_data.data(), sizeof alert);
  EXPECT_EQ(std::u16string(alert.AddTime), std::u16string(31, u'\xD800'));
  EXPECT_EQ(std::u16string(alert.MachineID), machineId.substr(0, 63));
  EXPECT_EQ(std::u16string(alert.ExtraText1), std::u16string(63, u'\xDC00'));
  EXPECT_EQ(std::u16string(alert.UserGroupId), std::u16string(63, u'g'));
  EXPECT_EQ(std::u16string(alert.ExtraText2), std::u16string(575, u'\xDBFF'));
  EXPECT_EQ(alert.ExtraText2[575], 0);
}

// Details the database takes are stored whole, whatever they hold.
TEST_F(HostileInput, HugeRandomAndHostileDetailsAreStoredWhole) {
  struct Case {
    std::string name;
    std::u16string details;
    const char* modType;
    const char* modProject;
  };
  std::vector<Case> cases;
  cases.push_back({"10 MiB", ITEM_OPEN + Repeat(u"0123456789abcdef", 10 * MIB) + u"</Item>", "5", "9"});
  std::mt19937 random(4126);
  std::u16string noise(100000, u'\0');
  for (size_t index = 0; index < noise.size(); ++index) {
    noise[index] = index % 7 == 0 ? static_cast<char16_t>(0xD800 + random() % 0x800)
                                  : static_cast<char16_t>(1 + random() % 0xFFFF);
  }
  cases.push_back({"random units with lone surrogates", noise, "0", "0"});
  for (const HostileShape& shape : HOSTILE_SHAPES) cases.push_back({shape.name, shape.make(MIB), "5", "9"});

  for (size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    SCOPED_TRACE(c.name);
    const std::u16string machineId = m_machineId + u"-" + testdb::Utf16(std::to_string(index));
    m_debug.Clear();
    ASSERT_EQ(Send(MakeBody(Record(machineId), c.details)), 0);
    const std::vector<testdb::Row> rows = Rows(machineId);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0][9] == platform::Utf16ToUtf8(c.details)) << "the stored details differ";
    EXPECT_EQ(rows[0][8], c.modType);
    EXPECT_EQ(rows[0][7], c.modProject);
    const std::vector<std::u16string> texts = m_debug.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_LE(texts[0].size(), 4095u);
  }
  EXPECT_EQ(m_server.connectManager.Sent().size(), cases.size());
  EXPECT_TRUE(m_traces.Records().empty());
}

// Details beyond what the server takes in one statement: the module reports
// the failed insert, sends no alert, and the next message on the same
// connection is stored.
TEST_F(HostileInput, DetailsTheServerRefusesAreReportedAndTheConnectionRecovers) {
  const std::u16string tooLarge = ITEM_OPEN + std::u16string(6 * MIB, u'\x4E2D'); // 18 MiB of UTF-8
  ASSERT_EQ(Send(MakeBody(Record(m_machineId), tooLarge)), 0);
  const std::vector<std::u16string> texts = m_debug.Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], INSERT_FAILED);
  EXPECT_EQ(texts[1].size(), 4095u);
  EXPECT_EQ(texts[2], texts[1]);
  EXPECT_EQ(texts[3].rfind(u"SecLog011103 database error ", 0), 0u) << platform::Utf16ToUtf8(texts[3]);
  EXPECT_TRUE(Rows(m_machineId).empty());
  EXPECT_TRUE(m_server.connectManager.Sent().empty());

  const std::u16string nextId = m_machineId + u"-next";
  ASSERT_EQ(Send(MakeBody(Record(nextId), u"<Item ChangType=\"1\"/>")), 0);
  EXPECT_EQ(Rows(nextId).size(), 1u);
  EXPECT_EQ(m_server.connectManager.Sent().size(), 1u);
}

// Quotes, backslashes, comment and statement syntax, control characters and
// printf and ACE format directives in every stored text: each column holds
// its text byte for byte, nothing else runs, and the rendering shows the
// texts as they are.
TEST_F(HostileInput, SqlAndFormatSyntaxInEveryTextIsStoredByteForByte) {
  testdb::CRawConnection raw;
  const std::string canary = testdb::TableForCurrentTest("_canary");
  raw.ResetTable(canary);
  const std::u16string machineId = m_machineId + u"'\";%n";
  ChangeLogRecord record = Record(machineId, 3);
  Put(record.AddTime, u"'); DROP TABLE " + testdb::Utf16(canary).substr(0, 8) + u"; --");
  Put(record.MachineIP, u"1' OR '1'='1");
  Put(record.MachineGroupID, u"\\'\\\"\\0\\n\\Z\x1A\r\n\t`x` /* */ # --");
  Put(record.UserId, u"%s%s%s%n%n%x%p%t%m%%");
  Put(record.UserGroupId, u"\\");
  const std::u16string details = u"<Item ChangType=\"1\" ChangProject=\"2\" note=\"'; DELETE FROM SecLog011103; "
                                 u"DROP TABLE " + testdb::Utf16(canary) + u"; -- \\' %s%n\"/>\\";
  ASSERT_EQ(Send(MakeBody(record, details)), 0);

  const std::vector<testdb::Row> rows = Rows(machineId);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], platform::Utf16ToUtf8(machineId));
  EXPECT_EQ(rows[0][2], platform::Utf16ToUtf8(record.MachineGroupID));
  EXPECT_EQ(rows[0][3], "1' OR '1'='1");
  EXPECT_EQ(rows[0][5], "%s%s%s%n%n%x%p%t%m%%");
  EXPECT_EQ(rows[0][6], "\\");
  EXPECT_EQ(rows[0][7], "2");
  EXPECT_EQ(rows[0][8], "1");
  EXPECT_EQ(rows[0][9], platform::Utf16ToUtf8(details));
  EXPECT_EQ(rows[0][11], platform::Utf16ToUtf8(record.AddTime));
  EXPECT_EQ(raw.QueryValue("SELECT COUNT(*) FROM `" + canary + "`"), "0") << "the canary table is gone";

  const std::vector<std::u16string> texts = m_debug.Texts();
  ASSERT_EQ(texts.size(), 1u);
  for (const std::u16string& text : {machineId, std::u16string(record.UserId), details}) {
    EXPECT_NE(texts[0].find(u"'" + text + u"'"), std::u16string::npos) << platform::Utf16ToUtf8(text);
  }
  EXPECT_EQ(m_server.connectManager.Sent().size(), 1u);
  EXPECT_TRUE(m_traces.Records().empty());
  raw.Query("DROP TABLE `" + canary + "`");
}

// A message without a body and a factory that hands out no packet: a trace
// each, no crash; without a body nothing is stored and the connection is not
// even opened, without a packet the row is stored all the same.
TEST_F(HostileInput, HostObjectsThatFailTheModuleAreTraced) {
  CTestMessage withoutBody = CTestMessage::WithoutBody();
  ASSERT_EQ(m_handler->DoMessage(&withoutBody, 0, &m_connection), 0);
  EXPECT_EQ(m_traces.Sequence(), (Sequence{{8, "[%t]"}, {128, "[CBaseCommand::DoMessage] pMessageBody is NULL.\n"}}));
  EXPECT_FALSE(m_connection.isConnected());
  EXPECT_TRUE(m_debug.Texts().empty());

  m_traces.Clear();
  m_server.packetFactory.m_bFail = true;
  ASSERT_EQ(Send(MakeBody(Record(m_machineId), u"<Item/>")), 0);
  EXPECT_EQ(Rows(m_machineId).size(), 1u);
  EXPECT_EQ(m_traces.Sequence(),
            (Sequence{{8, "[%t]"}, {128, "[CBaseCommand::DoMessage] CreatePacket returned NULL, alert not sent.\n"}}));
  EXPECT_TRUE(m_server.connectManager.Sent().empty());
}

} // namespace
