#include "db/Database.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Utf.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TestDatabase.h"

namespace {

using testdb::CRawConnection;
using testdb::FixtureSettings;
using testdb::Utf16;

// The column order here and the value order in RowValues::Params must change together, as values
// are matched to the twelve placeholders by position alone.
std::u16string InsertSql(const std::string& table) {
  return Utf16("INSERT INTO `" + table +
               "` (Id, MachineID, MachineGroupID, MachineIP, IntIP, UserId, UserGroupId, ModProject, ModType, "
               "ModDetails, LogGrade, AddTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

// The twelve values of a row: `text` in the four identity columns and, unless
// `details` is given, in ModDetails.
struct RowValues {
  std::u16string id;
  std::u16string text;
  uint32_t intIp = 167772161;
  int32_t modProject = 3;
  int32_t modType = -7;
  int32_t logGrade = 2;
  std::u16string details = {};

  // The texts in the result are views into this object, so the row must outlive every use of the
  // vector.
  std::vector<SqlParam> Params() const {
    // Empty `details` means "use text", so an empty ModDetails can be stored only by leaving
    // `text` empty as well.
    const std::u16string_view shortText = text;
    return {std::u16string_view(id), shortText, shortText, std::u16string_view(u"10.0.0.1"), intIp, shortText,
            shortText, modProject, modType, details.empty() ? shortText : std::u16string_view(details), logGrade,
            std::u16string_view(u"2026-01-02 03:04:05")};
  }
};

class DatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_table = testdb::TableForCurrentTest();
    m_raw.ResetTable(m_table);
  }

  int32_t Connect(SAConnection& connection) {
    const auto& settings = FixtureSettings();
    // The converted strings are temporaries that live until the call returns, which is long enough
    // for their c_str() pointers.
    return ConnectDb(&connection, Utf16(settings.host).c_str(), Utf16(settings.user).c_str(),
                     Utf16(settings.password).c_str(), settings.port);
  }

  int32_t Insert(SACommand* pCommand, const RowValues& row, SAConnection& connection) {
    const std::vector<SqlParam> params = row.Params();
    return ExecuteSql(pCommand, InsertSql(m_table).c_str(), params, &connection);
  }

  // Leaves a row with `id` in the connection's open transaction, uncommitted.
  void InsertUncommitted(SAConnection& connection, const std::u16string& id) {
    // Binds and executes by hand because ExecuteSql would commit. The row stays pending only while
    // the session has autocommit off.
    SACommand command(&connection, InsertSql(m_table).c_str());
    const RowValues row{id, u"pending"};
    const std::vector<SqlParam> params = row.Params();
    for (size_t i = 0; i < params.size(); ++i) {
      if (auto* text = std::get_if<std::u16string_view>(&params[i])) command.SetParamText(i + 1, *text);
      else if (auto* number = std::get_if<int32_t>(&params[i])) command.SetParamInt32(i + 1, *number);
      else command.SetParamUInt32(i + 1, std::get<uint32_t>(params[i]));
    }
    command.Execute();
  }

  std::vector<std::string> StoredIds() {
    std::vector<std::string> ids;
    // m_raw is a different session, so a row still pending on the tested connection does not show.
    // The ordering lets callers compare with a fixed list.
    for (const auto& row : m_raw.Query("SELECT Id FROM `" + m_table + "` ORDER BY Id")) ids.push_back(*row[0]);
    return ids;
  }

  std::string m_table;
  CRawConnection m_raw;
};

TEST_F(DatabaseTest, ConnectsWithUtf8mb4AutocommitOffAndReconnection) {
  SAConnection connection;
  ASSERT_EQ(Connect(connection), 1);
  EXPECT_TRUE(connection.isConnected());

  // Session settings are visible only from inside the session: the statement run through
  // ExecuteSql records them in the probe table, and m_raw reads them back.
  const std::string probe = testdb::TableForCurrentTest("_probe");
  m_raw.ResetProbeTable(probe);
  ASSERT_EQ(ExecuteSql(nullptr, Utf16(testdb::RecordSessionSql(probe)).c_str(), {}, &connection), 1);
  auto sessions = m_raw.RecordedSessions(probe);
  ASSERT_EQ(sessions.size(), 1u);
  // With autocommit on, each statement would be permanent at once and ExecuteSql's rollback would
  // undo nothing.
  EXPECT_EQ(sessions[0].autocommit, "0");
  EXPECT_EQ(sessions[0].characterSetClient, "utf8mb4");
  EXPECT_EQ(sessions[0].characterSetConnection, "utf8mb4");
  EXPECT_EQ(sessions[0].characterSetResults, "utf8mb4");

  // The server ends the session; the next statement runs in a new one, which
  // only an automatic reconnect can give.
  m_raw.KillConnection(sessions[0].connectionId);
  ASSERT_EQ(ExecuteSql(nullptr, Utf16(testdb::RecordSessionSql(probe)).c_str(), {}, &connection), 1);
  sessions = m_raw.RecordedSessions(probe);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_NE(sessions[1].connectionId, sessions[0].connectionId);
  // The new session must get the same settings again, or rollbacks would stop working after a
  // reconnect without any error.
  EXPECT_EQ(sessions[1].autocommit, "0");
  EXPECT_EQ(sessions[1].characterSetConnection, "utf8mb4");
}

TEST_F(DatabaseTest, ConnectingAnOpenConnectionOpensANewSession) {
  SAConnection connection;
  ASSERT_EQ(Connect(connection), 1);
  // If the second Connect kept the old session, the commit of the later insert would store this
  // row too and two ids would come back.
  InsertUncommitted(connection, u"uncommitted");
  ASSERT_EQ(Connect(connection), 1);
  ASSERT_EQ(Insert(nullptr, {u"committed", u"x"}, connection), 1);
  EXPECT_EQ(StoredIds(), std::vector<std::string>{"committed"}); // the first session's work is gone
}

TEST(DbConnectionText, AServerKeepsItsOwnPortAndTheSettingFillsTheRest) {
  struct Case {
    const char16_t* addr;
    int32_t port;
    const char16_t* text;
  };
  const Case cases[] = {
      {u"127.0.0.1", 56788, u"127.0.0.1:56788@seclog"},
      {u"127.0.0.1", 0, u"127.0.0.1:0@seclog"},
      {u"127.0.0.1:27420", 3306, u"127.0.0.1:27420@seclog"},
      {u"db.example:1", 3306, u"db.example:1@seclog"},
      {u"[::1]:27420", 3306, u"[::1]:27420@seclog"},
      {u"[::1]", 3306, u"[::1]:3306@seclog"},
      {u"fe80::1", 3306, u"[fe80::1]:3306@seclog"},
      {u"a,b:1", 3306, u"a,b:1:3306@seclog"},
      {u"a:1,b:2", 3306, u"a:1,b:2:3306@seclog"},
      {u"", 5, u":5@seclog"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DbConnectionText(c.addr, c.port), c.text) << platform::Utf16ToUtf8(c.addr);
  }
}

// The address's own port wins over the port setting, which names a port
// nothing listens on.
TEST_F(DatabaseTest, AnAddressWithItsOwnPortConnectsThere) {
  const auto& settings = FixtureSettings();
  const std::u16string addr = Utf16(settings.host + ":" + std::to_string(settings.port));
  SAConnection connection;
  ASSERT_EQ(ConnectDb(&connection, addr.c_str(), Utf16(settings.user).c_str(), Utf16(settings.password).c_str(),
                      testsupport::ClosedPort()),
            1)
      << connection.LastErrorText().ToUtf8();
  ASSERT_EQ(Insert(nullptr, {u"own-port", u"x"}, connection), 1);
  EXPECT_EQ(StoredIds(), std::vector<std::string>{"own-port"});
}

TEST_F(DatabaseTest, RefusedOrImpossibleConnectsReturnZeroAndStayClosed) {
  const auto& settings = FixtureSettings();
  const std::u16string host = Utf16(settings.host);
  const std::u16string user = Utf16(settings.user);
  const std::u16string pass = Utf16(settings.password);
  struct Case {
    const char* what;
    std::u16string host, user, pass;
    int32_t port;
  };
  // Each case changes one value of settings that otherwise work. The last port equals the real one
  // in its low 16 bits: for 3306 it is 68842, which a cut to 16 bits would turn back into 3306 and
  // connect.
  const Case cases[] = {
      {"wrong password", host, user, pass + u"x", settings.port},
      {"unknown user", host, u"nobody_here", pass, settings.port},
      {"empty password", host, user, u"", settings.port},
      {"negative port", host, user, pass, -1},
      {"port above 65535", host, user, pass, 65536 + settings.port},
  };
  for (const Case& c : cases) {
    // A new connection for each case, so that no options or state carry over from the one before.
    SAConnection connection;
    EXPECT_EQ(ConnectDb(&connection, c.host.c_str(), c.user.c_str(), c.pass.c_str(), c.port), 0) << c.what;
    EXPECT_FALSE(connection.isConnected()) << c.what;
  }
  EXPECT_EQ(ConnectDb(nullptr, host.c_str(), user.c_str(), pass.c_str(), settings.port), 0);
}

TEST_F(DatabaseTest, AClosedPortFailsAtOnce) {
  const int port = testsupport::ClosedPort();
  SAConnection connection;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ConnectDb(&connection, u"127.0.0.1", u"u", u"p", port), 0);
  // Far below the wait that the silent-server test expects, so a refusal must be reported without
  // waiting for the connect timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_FALSE(connection.isConnected());
}

// A server that accepts the TCP connection but never greets: only the connect
// timeout ends the wait.
TEST_F(DatabaseTest, ASilentServerFailsWithinTheConnectTimeout) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

  SAConnection connection;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ConnectDb(&connection, u"127.0.0.1", u"u", u"p", ntohs(address.sin_port)), 0);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  close(listener);
  EXPECT_GE(elapsed, std::chrono::milliseconds(3900)); // the connect timeout is 4 s
  EXPECT_LT(elapsed, std::chrono::seconds(8));
  EXPECT_FALSE(connection.isConnected());
}

TEST_F(DatabaseTest, CommitsWhatASecondConnectionSees) {
  SAConnection connection;
  ASSERT_EQ(Connect(connection), 1);
  ASSERT_EQ(Insert(nullptr, {u"row-1", u"first"}, connection), 1);
  EXPECT_EQ(StoredIds(), std::vector<std::string>{"row-1"});
}

TEST_F(DatabaseTest, AFailingStatementRollsBackTheTransaction) {
  SAConnection connection;
  ASSERT_EQ(Connect(connection), 1);
  ASSERT_EQ(Insert(nullptr, {u"existing", u"x"}, connection), 1);
  const std::vector<SqlParam> oneText = {std::u16string_view(u"v")};
  // These rows are named because the cases hold views into them; temporaries would be gone before
  // the loop runs.
  const RowValues duplicate{u"existing", u"again"};
  // The 65 units go into all four identity columns. The case needs a server that rejects an
  // overlong text instead of truncating it with a warning, as MySQL does outside strict mode.
  const RowValues tooLong{u"long", std::u16string(65, u'x')};
  const RowValues twelve{u"x", u"y"};
  struct Case {
    const char* what;
    std::u16string statement;
    std::vector<SqlParam> params;
  };
  const Case cases[] = {
      {"duplicate primary key", InsertSql(m_table), duplicate.Params()},
      {"syntax error", u"INSERT INTO nowhere VALUES (", {}},
      {"unknown table", u"INSERT INTO no_such_table (a) VALUES (?)", oneText},
      {"fewer values than placeholders", InsertSql(m_table), oneText},
      {"more values than placeholders", u"DO ?", twelve.Params()},
      {"text too long for its column", InsertSql(m_table), tooLong.Params()},
  };
  for (const Case& c : cases) {
    // Work done before the failing statement, in the same transaction. It must vanish as well,
    // which shows that the rollback covers more than the statement that failed.
    InsertUncommitted(connection, u"pending");
    EXPECT_EQ(ExecuteSql(nullptr, c.statement.c_str(), c.params, &connection), -1) << c.what;
    connection.Commit(); // commits nothing if ExecuteSql rolled back
    EXPECT_EQ(StoredIds(), std::vector<std::string>{"existing"}) << c.what;
  }
  // The same connection served all the cases, so a failed statement must leave it open and usable.
  EXPECT_TRUE(connection.isConnected());
}

TEST_F(DatabaseTest, NoStatementLeavesTheConnectionUntouched) {
  SAConnection connection;
  ASSERT_EQ(Connect(connection), 1);
  // The cast gives both list elements the type const char16_t*; a bare nullptr beside a literal
  // would not let the list's type be deduced.
  for (const char16_t* statement : {static_cast<const char16_t*>(nullptr), u""}) {
    InsertUncommitted(connection, u"pending");
    EXPECT_EQ(ExecuteSql(nullptr, statement, {}, &connection), -1);
    EXPECT_TRUE(StoredIds().empty()); // not committed
    connection.Commit();              // and not rolled back
    EXPECT_EQ(StoredIds(), std::vector<std::string>{"pending"});
    // The next round expects an empty table and inserts the same id again.
    m_raw.Query("DELETE FROM `" + m_table + "`");
  }
  // The temporary row lives until the end of the full expression, so its views are valid during
  // the call.
  EXPECT_EQ(ExecuteSql(nullptr, InsertSql(m_table).c_str(), RowValues{u"x", u"y"}.Params(), nullptr), -1);
}

TEST_F(DatabaseTest, RebindsACommandOfAnotherConnection) {
  SAConnection other;
  SAConnection connection;
  ASSERT_EQ(Connect(other), 1);
  ASSERT_EQ(Connect(connection), 1);
  // Bound to the wrong connection on purpose. Were it executed on `other`, the commit on
  // `connection` would not cover the row and no id would be found.
  SACommand command(&other);
  ASSERT_EQ(Insert(&command, {u"rebound", u"x"}, connection), 1);
  EXPECT_EQ(command.Connection(), &connection);
  EXPECT_EQ(StoredIds(), std::vector<std::string>{"rebound"}); // run and committed on `connection`
}

TEST_F(DatabaseTest, StoresTextsAndNumbersUnchanged) {
  SAConnection connection;
  ASSERT_EQ(Connect(connection), 1);
  struct Case {
    const char* what;
    std::u16string text;
    std::string stored; // UTF-8
  };
  // A lone surrogate has no UTF-8 form and is stored as U+FFFD, the bytes EF BF BD, while a proper
  // pair such as U+1F600 becomes the four bytes F0 9F 98 80. The expected literal is split before
  // "b" because that letter would otherwise be read as one more hex digit of the escape.
  const Case cases[] = {
      {"quotes", u"O'Brien said \"hi\" `x`", "O'Brien said \"hi\" `x`"},
      {"backslashes", u"C:\\temp\\n\\'", "C:\\temp\\n\\'"},
      {"statement text", u"x'); DROP TABLE seclog; -- ;", "x'); DROP TABLE seclog; -- ;"},
      {"control characters", u"\x01\x02\t\r\n\x1a\x7f", "\x01\x02\t\r\n\x1a\x7f"},
      {"placeholder and percent", u"? %s %d %n", "? %s %d %n"},
      {"CJK", u"硬件变更信息日志", "硬件变更信息日志"},
      {"outside the BMP", u"\U0001F600 \U00020BB7", "\xF0\x9F\x98\x80 \xF0\xA0\xAE\xB7"},
      {"lone surrogates", std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00),
       "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"empty", u"", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // `details` is left out, so the text lands in five columns, and the query below reads all five
    // back. The counter keeps the primary keys distinct.
    RowValues row{Utf16("id-" + std::to_string(n++)), c.text};
    ASSERT_EQ(Insert(nullptr, row, connection), 1) << c.what;
    const auto stored = m_raw.Query("SELECT MachineID, MachineGroupID, UserId, UserGroupId, ModDetails FROM `" +
                                        m_table + "` WHERE Id = ?",
                                    {platform::Utf16ToUtf8(row.id)});
    ASSERT_EQ(stored.size(), 1u) << c.what;
    for (const auto& value : stored[0]) EXPECT_EQ(value, c.stored) << c.what;
  }

  // The limits of each integer type: 4294967295 bound as a signed value would be -1, so this also
  // shows that IntIP takes the unsigned setter.
  RowValues extremes{u"extremes", u"x", 4294967295u, INT32_MIN, INT32_MAX, -1};
  ASSERT_EQ(Insert(nullptr, extremes, connection), 1);
  const auto numbers = m_raw.Query("SELECT IntIP, ModProject, ModType, LogGrade FROM `" + m_table + "` WHERE Id = ?",
                                   {"extremes"});
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_EQ(numbers[0], (testdb::Row{"4294967295", "-2147483648", "2147483647", "-1"}));
}

TEST_F(DatabaseTest, StoresAWholeLargeDetailsText) {
  SAConnection connection;
  ASSERT_EQ(Connect(connection), 1);
  // Grows to at least 200000 units, mixing one-, three- and four-byte UTF-8 characters, so that
  // both a truncation and a character split between buffers would show in the comparison.
  std::u16string details = u"<Item ChangType=\"1\" ChangProject=\"2\">";
  while (details.size() < 200000) details += u"<Device Name=\"网卡 \U0001F600\" Value='a\\b'/>";
  details += u"</Item>";
  // The short text fills the identity columns, which could not hold the large one; only ModDetails
  // gets that.
  RowValues row{u"large", u"machine"};
  row.details = details;
  ASSERT_EQ(Insert(nullptr, row, connection), 1);
  EXPECT_EQ(m_raw.QueryValue("SELECT ModDetails FROM `" + m_table + "` WHERE Id = ?", {"large"}),
            platform::Utf16ToUtf8(details));
}

} // namespace
