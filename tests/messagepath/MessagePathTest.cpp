// The message path through the loaded Quarvelin.so against the real server:
// rows read back column by column, alerts byte by byte, and the debugger texts
// and traces in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/ChangeRecords.h"
#include "platform/Utf.h"
#include "saclient/SAConnection.h"
#include "tests/support/MessagePathFixture.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestHost.h"

namespace {

// These texts are compared whole with what the module writes, so a change of wording there must be
// made here too.
const std::u16string CONNECT_FAILED = u"InsertLog SecLog011103 \u8FDE\u63A5\u6570\u636E\u5E93\u5931\u8D25!";
const std::u16string INSERT_FAILED = u"SecLog011103 \u63D2\u5165\u6570\u636E\u5E93\u5931\u8D25";

// Fills a fixed slot as a sender would: zeros first, then at most Width units. A text of Width
// units or more leaves no terminator, which the full-width test relies on; a shorter one is
// followed by zeros.
template <size_t Width>
void Put(char16_t (&slot)[Width], const std::u16string& text) {
  std::memset(slot, 0, sizeof slot);
  std::memcpy(slot, text.data(), std::min(text.size(), Width) * sizeof(char16_t));
}

// Builds change records and sends them through the loaded module. Rows are looked up by
// m_machineId, so each test finds its own rows in a table that others also write to.
class MessagePath : public testsupport::CMessagePathFixture {
protected:
  MessagePath() : CMessagePathFixture(QUARVELIN_MODULE_PATH, "mp-") {}

  // The braces zero the record, so no slot holds stray units. Tests vary the grade, which decides
  // whether an alert is sent, and the address, from which a number is derived.
  ChangeLogRecord Record(int32_t grade, const std::u16string& machineIp = u"10.0.0.1") const {
    ChangeLogRecord record{};
    record.ExtraValue = 11;
    record.LogGrade = grade;
    Put(record.AddTime, u"2026-12-22 13:40:00");
    Put(record.MachineIP, machineIp);
    Put(record.MachineID, m_machineId);
    Put(record.ExtraText1, u"extra one");
    Put(record.MachineGroupID, u"group-7");
    Put(record.UserId, u"\u5F20\u4E09");
    Put(record.UserGroupId, u"users");
    Put(record.ExtraText2, u"extra two");
    return record;
  }

  // pConnection may be null: one test passes that on purpose.
  int32_t Send(const ChangeLogRecord& record, const std::u16string& details, SAConnection* pConnection) {
    return SendBody(MakeBody(record, details), pConnection);
  }
};

TEST_F(MessagePath, StoresEveryColumnAndAlertsForGradeTwo) {
  const std::u16string details = u"<Item ChangType=\"2\" ChangProject=\"7\"><Cpu old='a' new='b'/></Item>";
  ASSERT_EQ(Send(Record(2), details, &m_connection), 0);
  // The test itself never connects m_connection, so being connected now shows that the message
  // path opened it.
  EXPECT_TRUE(m_connection.isConnected());

  const std::vector<testdb::Row> rows = Rows(m_machineId);
  ASSERT_EQ(rows.size(), 1u);
  const testdb::Row& row = rows[0];
  const std::vector<CTestPacket*> sent = m_server.connectManager.Sent();
  ASSERT_EQ(sent.size(), 1u);
  ChangeAlertPacket alert;
  // The size is asserted before the copy, which would otherwise read past a shorter packet.
  ASSERT_EQ(sent[0]->m_data.size(), sizeof alert);
  std::memcpy(&alert, sent[0]->m_data.data(), sizeof alert);

  // The id is made while the message is handled, so it cannot be written down here. The row is
  // compared with the alert instead, and 36 is the length of a GUID's text with its hyphens.
  EXPECT_EQ(row[0], platform::Utf16ToUtf8(alert.Id));
  EXPECT_EQ(row[0]->size(), 36u);
  EXPECT_EQ(row[1], platform::Utf16ToUtf8(m_machineId));
  EXPECT_EQ(row[2], "group-7");
  EXPECT_EQ(row[3], "10.0.0.1");
  // The address as one number, first part highest: 10 * 16777216 + 1 = 167772161.
  EXPECT_EQ(row[4], "167772161");
  // The UTF-8 bytes of the two characters given as UserId.
  EXPECT_EQ(row[5], "\xE5\xBC\xA0\xE4\xB8\x89");
  EXPECT_EQ(row[6], "users");
  // ChangProject comes before ChangType in the columns, the reverse of their order in the details.
  EXPECT_EQ(row[7], "7");
  EXPECT_EQ(row[8], "2");
  EXPECT_EQ(row[9], platform::Utf16ToUtf8(details));
  EXPECT_EQ(row[10], "2");
  EXPECT_EQ(row[11], "2026-12-22 13:40:00");

  // The extra fields travel in the alert; none of the twelve columns read back holds them.
  EXPECT_EQ(alert.ExtraValue, 11);
  EXPECT_EQ(alert.LogGrade, 2);
  EXPECT_EQ(std::u16string(alert.ExtraText1), u"extra one");
  EXPECT_EQ(std::u16string(alert.ExtraText2), u"extra two");

  // One debugger text, the rendering; no trace.
  const std::vector<std::u16string> texts = m_debug.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind(u"INSERT INTO SecLog011103 (", 0), 0u);
  // The rendering puts values in as they are: the quotes around a and b in the details are not
  // escaped. It is a text to read and not a statement to run again.
  EXPECT_NE(texts[0].find(u"VALUES ('" + std::u16string(alert.Id) + u"', '" + m_machineId +
                          u"', 'group-7', '10.0.0.1', 167772161, '\u5F20\u4E09', 'users', 7, 2, '" + details +
                          u"', 2, '2026-12-22 13:40:00')"),
            std::u16string::npos);
  EXPECT_TRUE(m_traces.Records().empty());
}

TEST_F(MessagePath, FullWidthFieldsAreStoredAndAlertedCutToTheirSlots) {
  ChangeLogRecord record = Record(3);
  // Takes the slot as an array by reference, so begin and end cover its full width and no
  // terminator is left.
  const auto fill = [](auto& slot, char16_t unit) { std::fill(std::begin(slot), std::end(slot), unit); };
  fill(record.AddTime, u'1');
  fill(record.MachineIP, u'9');
  fill(record.MachineGroupID, u'g');
  fill(record.UserId, u'u');
  fill(record.UserGroupId, u'v');
  fill(record.ExtraText1, u'x');
  fill(record.ExtraText2, u'y');
  // Padded to exactly 64 units. The fixture's id must not be longer than that, or the unsigned
  // subtraction wraps around.
  const std::u16string machineId = m_machineId + std::u16string(64 - m_machineId.size(), u'm');
  Put(record.MachineID, machineId); // 64 units, no terminator
  ASSERT_EQ(Send(record, u"", &m_connection), 0);

  // The last unit of a slot gives way to the terminator, so 64 units are stored as 63. The lookup
  // needs the cut id, as the full one would match no row.
  const std::u16string storedMachineId = machineId.substr(0, 63);
  const std::vector<testdb::Row> rows = Rows(storedMachineId);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][2], std::string(63, 'g'));
  EXPECT_EQ(rows[0][3], std::string(31, '9'));
  // A run of nines is no address, and 4294967295, all 32 bits set, is stored in its place.
  EXPECT_EQ(rows[0][4], "4294967295");
  EXPECT_EQ(rows[0][5], std::string(63, 'u'));
  EXPECT_EQ(rows[0][6], std::string(63, 'v'));
  // Empty details hold neither attribute, and both numbers fall back to 0.
  EXPECT_EQ(rows[0][7], "0");
  EXPECT_EQ(rows[0][8], "0");
  EXPECT_EQ(rows[0][9], "");
  EXPECT_EQ(rows[0][11], std::string(31, '1'));

  const std::vector<CTestPacket*> sent = m_server.connectManager.Sent();
  ASSERT_EQ(sent.size(), 1u);
  ChangeAlertPacket alert;
  std::memcpy(&alert, sent[0]->m_data.data(), sizeof alert);
  EXPECT_EQ(std::u16string(alert.AddTime), std::u16string(31, u'1'));
  EXPECT_EQ(std::u16string(alert.MachineIP), std::u16string(31, u'9'));
  EXPECT_EQ(std::u16string(alert.MachineID), storedMachineId);
  EXPECT_EQ(std::u16string(alert.ExtraText1), std::u16string(63, u'x'));
  EXPECT_EQ(std::u16string(alert.ExtraText2), std::u16string(575, u'y'));
  // The slot has 576 units: 575 of text and this terminator.
  EXPECT_EQ(alert.ExtraText2[575], 0);
}

TEST_F(MessagePath, DerivedValuesAndTextsStoredUnchanged) {
  const struct {
    const char16_t* machineIp;
    const char16_t* details;
    const char* intIp;
    const char* modProject;
    const char* modType;
  } cases[] = {
      {u"10.0.0.1", u"<Item ChangType=\"1\" ChangProject=\"2\"/>", "167772161", "2", "1"},
      {u"172.16.0.5", u"", "2886729733", "0", "0"},
      {u"255.255.255.255", u"<Item ChangType=\"-3\"/>", "4294967295", "0", "-3"},
      {u"host.example", u"it's \"quoted\" \\ back\\slash; -- '); DROP TABLE SecLog011103; --", "4294967295", "0", "0"},
      {u"10.1.2.3", u"<Item ChangType='5' ChangProject='6' note='\u786C\u4EF6 \U0001F600 \U00020BB7'/>", "167838211", "6", "5"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    ChangeLogRecord record = Record(1, cases[i].machineIp);
    // A suffix for each case keeps its lookup to one row.
    const std::u16string machineId = m_machineId + u"-" + testdb::Utf16(std::to_string(i));
    Put(record.MachineID, machineId);
    ASSERT_EQ(Send(record, cases[i].details, &m_connection), 0);
    const std::vector<testdb::Row> rows = Rows(machineId);
    ASSERT_EQ(rows.size(), 1u) << i;
    EXPECT_EQ(rows[0][3], platform::Utf16ToUtf8(cases[i].machineIp)) << i;
    EXPECT_EQ(rows[0][4], cases[i].intIp) << i;
    EXPECT_EQ(rows[0][7], cases[i].modProject) << i;
    EXPECT_EQ(rows[0][8], cases[i].modType) << i;
    EXPECT_EQ(rows[0][9], platform::Utf16ToUtf8(cases[i].details)) << i;
  }
  // All cases were sent with grade 1, so the whole loop must leave no alert.
  EXPECT_TRUE(m_server.connectManager.Sent().empty());
}

TEST_F(MessagePath, OnlyGradesAboveOneAreAlerted) {
  // The negative grades show that the comparison is signed: read as unsigned, -1 and INT32_MIN
  // would be large and raise alerts. All six messages are stored, and the two alerts come in
  // sending order.
  for (const int32_t grade : {1, 0, -1, INT32_MIN, 2, 3}) {
    ASSERT_EQ(Send(Record(grade), u"<Item/>", &m_connection), 0);
  }
  const std::vector<testdb::Row> rows = Rows(m_machineId);
  ASSERT_EQ(rows.size(), 6u);
  const std::vector<CTestPacket*> sent = m_server.connectManager.Sent();
  ASSERT_EQ(sent.size(), 2u);
  ChangeAlertPacket alert;
  std::memcpy(&alert, sent[0]->m_data.data(), sizeof alert);
  EXPECT_EQ(alert.LogGrade, 2);
  std::memcpy(&alert, sent[1]->m_data.data(), sizeof alert);
  EXPECT_EQ(alert.LogGrade, 3);
}

TEST_F(MessagePath, IdenticalMessagesMakeRowsWithDifferentIds) {
  const ChangeLogRecord record = Record(0);
  ASSERT_EQ(Send(record, u"<Item ChangType='1'/>", &m_connection), 0);
  ASSERT_EQ(Send(record, u"<Item ChangType='1'/>", &m_connection), 0);
  const std::vector<testdb::Row> rows = Rows(m_machineId);
  ASSERT_EQ(rows.size(), 2u);
  // Nothing in the two messages differs, so the id cannot be derived from their content alone.
  EXPECT_NE(rows[0][0], rows[1][0]);
}

TEST_F(MessagePath, NullConnectionWritesOneTextAndNothingElse) {
  // The result is 0 although nothing is stored, so a caller learns of the failure only from the
  // debugger text.
  ASSERT_EQ(Send(Record(2), u"<Item/>", nullptr), 0);
  EXPECT_EQ(m_debug.Texts(), std::vector<std::u16string>{CONNECT_FAILED});
  EXPECT_TRUE(m_server.connectManager.Sent().empty());
  EXPECT_TRUE(m_traces.Records().empty());
}

TEST_F(MessagePath, ConnectManagerMissingDropsTheLog) {
  m_server.serverObject.m_pConnectManager = nullptr;
  ASSERT_EQ(Send(Record(2), u"<Item/>", &m_connection), 0);
  EXPECT_TRUE(Rows(m_machineId).empty());
  // The message is dropped before the connection is opened, and without any debugger text.
  EXPECT_FALSE(m_connection.isConnected());
  EXPECT_TRUE(m_debug.Texts().empty());
}

TEST_F(MessagePath, MissingPacketFactoryStoresTheRowAndTracesTheSkippedAlert) {
  // Only the alert needs the factory. Grade 2 is used so that an alert is due and its absence is
  // traced.
  m_server.serverObject.m_pPacketFactory = nullptr;
  ASSERT_EQ(Send(Record(2), u"<Item/>", &m_connection), 0);
  EXPECT_EQ(Rows(m_machineId).size(), 1u);
  using Sequence = std::vector<std::pair<unsigned long, std::string>>;
  // One message gives two records, a prefix and then the text. The prefix is compared as the
  // unexpanded format "[%t]".
  EXPECT_EQ(m_traces.Sequence(),
            (Sequence{{8, "[%t]"}, {128, "[CBaseCommand::DoMessage] m_pPacketFactory = NULL, alert not sent.\n"}}));
}

// A server of the test's own, so its table can be taken away.
class MessagePathOwnServer : public MessagePath {
protected:
  // As a member it is running before the test body starts and lasts until the body's own
  // connections are gone.
  testdb::CScratchServer m_scratch{"messagepath"};
};

TEST_F(MessagePathOwnServer, FailedInsertReportsAndSendsNoAlertThenRecovers) {
  const testdb::TestDbSettings& settings = m_scratch.Settings();
  testdb::CRawConnection raw(settings);
  // Renamed and not dropped, so the same table can be put back for the second half.
  raw.Query("RENAME TABLE SecLog011103 TO SecLog011103_away");
  SAConnection connection;
  // Connected beforehand, so that the failure comes from the insert and not from the connecting.
  connection.Connect(SAString(testdb::ConnectionText(settings).c_str()), SAString(testdb::Utf16(settings.user).c_str()),
                     SAString(testdb::Utf16(settings.password).c_str()), SA_MySQL_Client);

  ASSERT_EQ(Send(Record(2), u"<Item/>", &connection), 0);
  std::vector<std::u16string> texts = m_debug.Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], INSERT_FAILED);
  EXPECT_EQ(texts[1].rfind(u"INSERT INTO SecLog011103 (", 0), 0u);
  // The statement's rendering is written twice after a failed insert, where a successful one
  // writes it once.
  EXPECT_EQ(texts[2], texts[1]);
  // The server's reason follows the three texts above.
  EXPECT_EQ(texts[3], u"SecLog011103 database error 1146: Table 'seclog.SecLog011103' doesn't exist");
  EXPECT_TRUE(m_server.connectManager.Sent().empty());

  raw.Query("RENAME TABLE SecLog011103_away TO SecLog011103");
  // Without this the four texts of the failure would be counted with those of the second message.
  m_debug.Clear();
  // Sent over the same connection, to show that a failed insert leaves it usable.
  ASSERT_EQ(Send(Record(2), u"<Item/>", &connection), 0);
  EXPECT_EQ(m_debug.Texts().size(), 1u);
  EXPECT_EQ(m_server.connectManager.Sent().size(), 1u);
  // One row, the second message's: the failed one is not stored later.
  EXPECT_EQ(raw.QueryValue("SELECT COUNT(*) FROM SecLog011103"), "1");
}

} // namespace
