// SAConnection and SACommand against the fixture's MariaDB server.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Utf.h"
#include "saclient/SAClient.h"
#include "tests/support/LoginListener.h"
#include "tests/support/TestDatabase.h"

namespace {

using testdb::CRawConnection;
using testdb::FixtureSettings;
using testdb::Utf16;

// Opens the connection with automatic reconnect on. The options must be set first, because Connect
// is what applies them; cases that need other options call Connect themselves.
void Open(SAConnection& connection, const char16_t* characterSet = u"utf8mb4") {
  const testdb::TestDbSettings& settings = FixtureSettings();
  connection.setOption(u"CharacterSet") = characterSet;
  connection.setOption(u"MYSQL_OPT_RECONNECT") = u"true";
  connection.Connect(testdb::ConnectionText(settings), Utf16(settings.user), Utf16(settings.password),
                     SA_MySQL_Client);
}

// Gives a case an empty table and a second session, m_raw, beside the connection under test. What
// m_raw reads is what that connection has committed, which is how the cases tell a pending change
// from a kept one.
class SAConnectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_table = testdb::TableForCurrentTest();
    // A table left by an earlier run would make the CREATE fail. The primary key on Id is what
    // makes a repeated insert fail in the error cases.
    m_raw.Query("DROP TABLE IF EXISTS `" + m_table + "`");
    m_raw.Query("CREATE TABLE `" + m_table + "` (Id VARCHAR(64) PRIMARY KEY, Value VARCHAR(64)) CHARSET utf8mb4");
  }

  SAString InsertSql() const { return SAString(Utf16("INSERT INTO `" + m_table + "` (Id, Value) VALUES (?, ?)")); }

  // Leaves the transaction open: the row is pending until the caller commits. Each call builds a
  // new command with the same text, so later calls on a connection can use the statement it kept
  // for the first.
  void Insert(SAConnection& connection, const std::u16string& id, const std::u16string& value = u"v") {
    SACommand command(&connection, InsertSql());
    command.SetParamText(1, id);
    command.SetParamText(2, value);
    command.Execute();
  }

  std::vector<std::string> StoredIds() {
    std::vector<std::string> ids;
    // Sorted so that a case can compare the whole list whatever the order of its inserts. Id is
    // the primary key and cannot be NULL, so the value is read without a check.
    for (const auto& row : m_raw.Query("SELECT Id FROM `" + m_table + "` ORDER BY Id")) ids.push_back(*row[0]);
    return ids;
  }

  std::string m_table;
  CRawConnection m_raw;
};

// Runs the action and returns the number of the SAException it throws. When nothing is thrown it
// records a failure and returns 0, so a caller expecting merely "not 0" fails as well. An
// exception of another type passes through and ends the case.
int32_t ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const SAException& error) {
    return error.ErrorNumber();
  }
  ADD_FAILURE() << "no SAException";
  return 0;
}

TEST_F(SAConnectionTest, RefusesMisuseWithClientLayerErrors) {
  SAConnection closed;
  SAConnection open;
  Open(open);
  const testdb::TestDbSettings& settings = FixtureSettings();
  const std::u16string user = Utf16(settings.user);
  const std::u16string password = Utf16(settings.password);
  // The actions share one closed and one open connection. Each must fail without changing them,
  // which the two checks at the end of the case confirm.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"Commit when closed", [&] { closed.Commit(); }},
      {"Rollback when closed", [&] { closed.Rollback(); }},
      {"Execute without connection", [&] { SACommand(nullptr, u"DO 1").Execute(); }},
      {"Execute when closed", [&] { SACommand(&closed, u"DO 1").Execute(); }},
      {"Connect when open", [&] { open.Connect(testdb::ConnectionText(settings), user, password, SA_MySQL_Client); }},
      {"another client", [&] { closed.Connect(testdb::ConnectionText(settings), user, password, SAClient_t(1)); }},
      {"another command type", [&] { SACommand(&open).setCommandText(u"DO 1", SACommandType_t(6)); }},
      {"parameter position 0", [&] { SACommand(&open, u"DO ?").SetParamInt32(0, 1); }},
  };
  for (const auto& [what, action] : cases) EXPECT_EQ(ErrorOf(action), SAException::CLIENT_LAYER_ERROR) << what;
  // A malformed connection text is the client's "wrong host info", a setting.
  EXPECT_EQ(ErrorOf([&] { closed.Connect(u"127.0.0.1:port@seclog", user, password, SA_MySQL_Client); }), 2009);
  try {
    // The first malformed text has a port that is no number; this one is a number, but above
    // 65535. The message is compared in full, since it has to quote the text and name the expected
    // form.
    closed.Connect(u"127.0.0.1:99999@seclog", user, password, SA_MySQL_Client);
    ADD_FAILURE() << "no SAException";
  } catch (const SAException& error) {
    EXPECT_EQ(error.ErrorNumber(), 2009);
    EXPECT_STREQ(error.what(), "SAConnection::Connect: the connection text \"127.0.0.1:99999@seclog\" is not "
                               "host[:port]@database with ports of 0-65535");
  }
  EXPECT_FALSE(closed.isConnected());
  EXPECT_TRUE(open.isConnected());
}

TEST_F(SAConnectionTest, ValuesMustMatchThePlaceholders) {
  SAConnection connection;
  Open(connection);
  SACommand command(&connection, InsertSql());
  // One value for two placeholders.
  command.SetParamText(1, u"only one");
  EXPECT_EQ(ErrorOf([&] { command.Execute(); }), SAException::CLIENT_LAYER_ERROR);
  // Setting position 3 leaves a gap at 2, so the command now has more positions than placeholders
  // and one of them without a value.
  command.SetParamText(3, u"one too many");
  EXPECT_EQ(ErrorOf([&] { command.Execute(); }), SAException::CLIENT_LAYER_ERROR); // position 2 unset too

  command.setCommandText(InsertSql()); // clears the values
  command.SetParamText(1, u"a");
  command.SetParamText(2, u"b");
  // The text is the same as before, yet setting it again drops both values, so Execute finds none
  // for its two placeholders.
  command.setCommandText(InsertSql());
  EXPECT_EQ(ErrorOf([&] { command.Execute(); }), SAException::CLIENT_LAYER_ERROR);

  command.SetParamText(2, u"b");
  command.SetParamText(1, u"a"); // any order
  command.Execute();
  connection.Commit();
  EXPECT_EQ(StoredIds(), std::vector<std::string>{"a"});
}

// A row's values in one call, on a fresh command and on one with values set
// before: positions from 1 in order, a position past them keeps its value.
TEST_F(SAConnectionTest, SetParamsSetsPositionsFromOneInOrder) {
  SAConnection connection;
  Open(connection);
  const SAString sql(Utf16("INSERT INTO `" + m_table + "` (Id, Value) VALUES (CONCAT(?, ?), ?)"));
  SACommand fresh(&connection, sql);
  const SAParamValue row[] = {std::u16string_view(u"a\u00E9"), int32_t(-5), uint32_t(4000000000u)};
  fresh.SetParams(row);
  fresh.Execute();

  SACommand setBefore(&connection, sql);
  // A value set beforehand makes SetParams take its other path, through the single setters.
  // Position 1 is then replaced by "b" and position 2 gets 7, giving Id "b7", while position 3
  // stays "kept".
  setBefore.SetParamText(3, u"kept");
  setBefore.SetParamText(1, u"replaced");
  const SAParamValue firstTwo[] = {std::u16string_view(u"b"), uint32_t(7)};
  setBefore.SetParams(firstTwo);
  setBefore.Execute();
  connection.Commit();

  std::vector<std::string> stored;
  for (const auto& found : m_raw.Query("SELECT Id, Value FROM `" + m_table + "` ORDER BY Id")) {
    stored.push_back(*found[0] + "|" + *found[1]);
  }
  EXPECT_EQ(stored, (std::vector<std::string>{"a\xC3\xA9-5|4000000000", "b7|kept"}));
}

// More values and longer texts than a command holds in itself: the ones set
// before it grew must reach the server unchanged, as must the ones after.
TEST_F(SAConnectionTest, ValuesBeyondTheCommandsOwnRoomAreAllSent) {
  // The text stored below has 3000 + 1 + 2000 = 5001 characters, far more than the 64 the column
  // was created with.
  m_raw.Query("ALTER TABLE `" + m_table + "` MODIFY Value MEDIUMTEXT");
  SAConnection connection;
  Open(connection);
  constexpr size_t ID_PARTS = 20;
  // Builds a statement with 20 placeholders for Id and 3 for Value, 23 in all. CONCAT folds them
  // into two columns, so one row shows whether every value arrived and in the right order.
  std::u16string sql = u"INSERT INTO `" + Utf16(m_table) + u"` (Id, Value) VALUES (CONCAT(?";
  for (size_t i = 1; i < ID_PARTS; ++i) sql += u", ?";
  sql += u"), CONCAT(?, ?, ?))";
  SACommand command(&connection, sql.c_str());
  std::string expectedId;
  for (size_t i = 1; i <= ID_PARTS; ++i) {
    if (i % 2 == 0) {
      command.SetParamInt32(i, -static_cast<int32_t>(i));
      expectedId += std::to_string(-static_cast<int32_t>(i));
    } else {
      command.SetParamText(i, std::u16string(1, static_cast<char16_t>(u'a' + i)) + u"\u00E9");
      expectedId += std::string(1, static_cast<char>('a' + i)) + "\xC3\xA9";
    }
  }
  std::u16string cjk;
  std::u16string pairs;
  // Each of these characters is one UTF-16 unit but three bytes in UTF-8, so 3000 units become
  // 9000 bytes. In the next loop each character is a surrogate pair of two units and becomes four
  // bytes, so 4000 units become 8000.
  for (size_t i = 0; i < 3000; ++i) cjk += u"\u53D8";
  for (size_t i = 0; i < 2000; ++i) pairs += u"\U0001F600";
  command.SetParamText(ID_PARTS + 1, cjk);
  command.SetParamText(ID_PARTS + 2, u"-");
  command.SetParamText(ID_PARTS + 3, pairs);
  command.Execute();
  connection.Commit();
  const auto rows = m_raw.Query("SELECT Id, Value FROM `" + m_table + "`");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0][0], expectedId);
  EXPECT_EQ(*rows[0][1], platform::Utf16ToUtf8(cjk + u"-" + pairs));
}

TEST_F(SAConnectionTest, ServerErrorsCarryTheirNumberAndMessage) {
  SAConnection connection;
  Open(connection);
  Insert(connection, u"dup");
  try {
    // The first row is not committed, but the same transaction sees it, so the key is already
    // taken.
    Insert(connection, u"dup");
    FAIL() << "duplicate accepted";
  } catch (const SAException& error) {
    EXPECT_EQ(error.ErrorNumber(), 1062);
    EXPECT_NE(std::string(error.what()).find("Duplicate entry 'dup'"), std::string::npos) << error.what();
  }
  // A statement the server cannot parse and an empty one have different numbers, so both must come
  // from the server and not from a check in the command.
  EXPECT_EQ(ErrorOf([&] { SACommand(&connection, u"SELEKT 1").Execute(); }), 1064);
  EXPECT_EQ(ErrorOf([&] { SACommand(&connection, u"").Execute(); }), 1065);

  const testdb::TestDbSettings& settings = FixtureSettings();
  const std::u16string wrongPassword = Utf16(settings.password) + u"-wrong";
  SAConnection refused;
  try {
    refused.Connect(testdb::ConnectionText(settings), Utf16(settings.user), wrongPassword, SA_MySQL_Client);
    FAIL() << "login accepted";
  } catch (const SAException& error) {
    EXPECT_EQ(error.ErrorNumber(), 1045);
    // The password set up for the fixture is the start of the wrong one, so finding neither it nor
    // a longer text around it shows that the message repeats no password.
    EXPECT_EQ(std::string(error.what()).find(settings.password), std::string::npos);
  }
  EXPECT_FALSE(refused.isConnected());
}

// The connection keeps the last error it threw; a call refused because it is
// closed (the rollback after a failed connect) does not replace it.
TEST_F(SAConnectionTest, TheLastErrorIsKeptPerConnection) {
  const testdb::TestDbSettings& settings = FixtureSettings();
  SAConnection refused;
  EXPECT_EQ(refused.LastErrorNumber(), 0);
  EXPECT_EQ(ErrorOf([&] {
              refused.Connect(testdb::ConnectionText(settings), Utf16(settings.user), Utf16(settings.password) + u"x",
                              SA_MySQL_Client);
            }),
            1045);
  // The rollback itself throws the client layer's error, but LastErrorNumber must still give the
  // reason the connect failed.
  EXPECT_EQ(ErrorOf([&] { refused.Rollback(); }), SAException::CLIENT_LAYER_ERROR);
  EXPECT_EQ(refused.LastErrorNumber(), 1045);
  // rfind from position 0 can match only at the start, so a result of 0 means the text begins with
  // these words.
  EXPECT_EQ(refused.LastErrorText().ToUtf8().rfind("Access denied for user '" + settings.user + "'", 0), 0u)
      << refused.LastErrorText().ToUtf8();

  SAConnection open;
  Open(open);
  Insert(open, u"kept");
  EXPECT_EQ(ErrorOf([&] { Insert(open, u"kept"); }), 1062);
  Insert(open, u"after"); // a success leaves the last error as it was
  EXPECT_EQ(open.LastErrorNumber(), 1062);
  EXPECT_NE(open.LastErrorText().ToUtf8().find("Duplicate entry 'kept'"), std::string::npos);
  EXPECT_EQ(ErrorOf([&] { SACommand(&open, u"SELEKT 1").Execute(); }), 1064);
  EXPECT_EQ(open.LastErrorNumber(), 1064);
  // The errors on the other connection must not have touched this one's.
  EXPECT_EQ(refused.LastErrorNumber(), 1045);
}

// A port in the connection text means TCP to it, also for the name localhost
// (which without a port would mean the local socket).
TEST_F(SAConnectionTest, LocalhostWithAPortIsTcpToThatPort) {
  const testdb::TestDbSettings& settings = FixtureSettings();
  SAConnection connection;
  connection.Connect(u"localhost:" + Utf16(std::to_string(settings.port)) + u"@seclog", Utf16(settings.user),
                     Utf16(settings.password), SA_MySQL_Client);
  ASSERT_TRUE(connection.isConnected());
  // The server names a socket client's host "localhost", a TCP client's by its address.
  SACommand(&connection, u"INSERT INTO `" + Utf16(m_table) + u"` (Id, Value) SELECT 'tcp', USER()").Execute();
  connection.Commit();
  EXPECT_EQ(m_raw.QueryValue("SELECT Value FROM `" + m_table + "` WHERE Id = 'tcp'"), settings.user + "@127.0.0.1");

  // A socket's failure would name the socket.
  SAConnection closedPort;
  EXPECT_NE(ErrorOf([&] {
              closedPort.Connect(u"localhost:1@seclog", Utf16(settings.user), Utf16(settings.password),
                                 SA_MySQL_Client);
            }),
            0);
  // The comparison stops at the opening bracket, so the detail after it may differ.
  EXPECT_EQ(closedPort.LastErrorText().ToUtf8().rfind("Can't connect to server on 'localhost' (", 0), 0u)
      << closedPort.LastErrorText().ToUtf8();
}

// MySQL's "utf8" holds three bytes per character at most: a character outside
// the Basic Multilingual Plane makes the server reject the whole row.
TEST_F(SAConnectionTest, TheCharacterSetOptionIsApplied) {
  SAConnection threeByte;
  Open(threeByte, u"utf8");
  // U+1F600 takes four bytes in UTF-8, one more than this character set can hold.
  EXPECT_EQ(ErrorOf([&] { Insert(threeByte, u"emoji", u"\U0001F600"); }), 1366);

  SAConnection full;
  Open(full);
  // Two characters outside the Basic Multilingual Plane, four bytes each; the eight bytes read
  // back must be exactly their UTF-8 form.
  Insert(full, u"emoji", u"\U0001F600\U00020BB7");
  full.Commit();
  EXPECT_EQ(m_raw.QueryValue("SELECT Value FROM `" + m_table + "` WHERE Id = ?", {"emoji"}),
            "\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7");

  SAConnection unknown;
  // Only the fact of a failure matters here, not its number. The connection must be closed
  // afterwards.
  EXPECT_NE(ErrorOf([&] { Open(unknown, u"no-such-charset"); }), 0);
  EXPECT_FALSE(unknown.isConnected());
}

TEST_F(SAConnectionTest, RollbackDropsAndCommitKeeps) {
  SAConnection connection;
  Open(connection);
  Insert(connection, u"dropped");
  connection.Rollback();
  Insert(connection, u"kept");
  // The second insert has run but is not committed, so the other session sees neither row yet.
  EXPECT_TRUE(StoredIds().empty());
  connection.Commit();
  EXPECT_EQ(StoredIds(), std::vector<std::string>{"kept"});
  // This row is still pending when the connection closes, so it must not show up in the last
  // check.
  Insert(connection, u"open at close");
  connection.Disconnect();
  EXPECT_FALSE(connection.isConnected());
  EXPECT_EQ(StoredIds(), std::vector<std::string>{"kept"});
}

TEST_F(SAConnectionTest, RowsOfAStatementAreDropped) {
  SAConnection connection;
  Open(connection);
  // This statement returns two rows and the next one none, as the table is empty. Rows left unread
  // would block the session for the next statement, so the insert that follows shows they were
  // consumed.
  SACommand(&connection, u"SELECT 1 UNION SELECT 2").Execute();
  SACommand select(&connection, Utf16("SELECT Id FROM `" + m_table + "` WHERE Id <> ?"));
  select.SetParamText(1, u"x");
  select.Execute();
  Insert(connection, u"after");
  connection.Commit();
  EXPECT_EQ(StoredIds(), std::vector<std::string>{"after"});
}

TEST_F(SAConnectionTest, TheHandlerRunsOnceOnTheOpenConnection) {
  // The handler is a plain function pointer, so the lambda can capture nothing; static variables
  // carry its findings out.
  static int s_calls = 0;
  static bool s_wasOpen = false;
  const testdb::TestDbSettings& settings = FixtureSettings();
  SAConnection connection;
  connection.Connect(testdb::ConnectionText(settings), Utf16(settings.user), Utf16(settings.password),
                     SA_MySQL_Client, [](SAConnection& opened) {
                       ++s_calls;
                       s_wasOpen = opened.isConnected();
                     });
  EXPECT_EQ(s_calls, 1);
  EXPECT_TRUE(s_wasOpen);

  SAConnection refusing;
  EXPECT_EQ(ErrorOf([&] {
              // The number 7 must come back unchanged: Connect closes the connection and passes
              // the handler's exception on as it is.
              refusing.Connect(testdb::ConnectionText(settings), Utf16(settings.user), Utf16(settings.password),
                               SA_MySQL_Client, [](SAConnection&) { throw SAException(7, u"refused"); });
            }),
            7);
  EXPECT_FALSE(refusing.isConnected());
}

// The server ends the session; the client reconnects on the next statement,
// which invalidates the statements it kept. Those are prepared again.
TEST_F(SAConnectionTest, KeptStatementsSurviveAReconnect) {
  SAConnection connection;
  Open(connection);
  const std::string probe = testdb::TableForCurrentTest("_probe");
  m_raw.ResetProbeTable(probe);
  const SAString record(Utf16(testdb::RecordSessionSql(probe)));
  // Records the session's id and autocommit setting in the probe table. The same command runs
  // again after the kill, so the two recorded rows can be compared.
  SACommand(&connection, record).Execute();
  Insert(connection, u"before");
  // The commit makes the recorded id visible to m_raw. It also leaves nothing pending, which
  // matters because a session lost inside an open transaction is not replaced unnoticed: the
  // statement would fail instead of reconnecting.
  connection.Commit();

  m_raw.KillConnection(m_raw.RecordedSessions(probe).at(0).connectionId);
  SACommand(&connection, record).Execute(); // reconnects
  Insert(connection, u"after");             // a kept statement, invalidated by the reconnect
  EXPECT_EQ(StoredIds(), std::vector<std::string>{"before"}); // autocommit is still off
  connection.Commit();
  EXPECT_EQ(StoredIds(), (std::vector<std::string>{"after", "before"}));

  const auto sessions = m_raw.RecordedSessions(probe);
  // Two rows with different ids show that a new session was made and that the record statement
  // counted once in it. The second row's autocommit of 0 shows that the setting was applied again.
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_NE(sessions[0].connectionId, sessions[1].connectionId);
  EXPECT_EQ(sessions[1].autocommit, "0");
}

// Without the reconnect option a killed session stays gone.
TEST_F(SAConnectionTest, WithoutTheReconnectOptionALostSessionFails) {
  const testdb::TestDbSettings& settings = FixtureSettings();
  SAConnection connection;
  // Connects directly and not through Open, which would turn reconnecting on.
  connection.Connect(testdb::ConnectionText(settings), Utf16(settings.user), Utf16(settings.password),
                     SA_MySQL_Client);
  const std::string probe = testdb::TableForCurrentTest("_probe");
  m_raw.ResetProbeTable(probe);
  SACommand(&connection, Utf16(testdb::RecordSessionSql(probe))).Execute();
  connection.Commit();
  m_raw.KillConnection(m_raw.RecordedSessions(probe).at(0).connectionId);
  // The number may depend on how the loss is noticed, so only a failure is asked for. The empty
  // table then shows that the insert was not carried out in some new session.
  EXPECT_NE(ErrorOf([&] { Insert(connection, u"lost"); }), 0);
  EXPECT_TRUE(StoredIds().empty());
}

} // namespace

namespace {

// The TLS options against the fixture's server, whose certificate its CA
// signed for 127.0.0.1 only.
TEST(SAConnectionTls, TheOptionsChooseAndCheckTheEncryption) {
  const testdb::TestDbSettings& settings = FixtureSettings();
  // Both texts lead to the same server, but only the address is a name its certificate carries, so
  // the choice of text decides whether the name check can pass.
  const std::u16string atAddress = testdb::ConnectionText(settings);
  const std::u16string atLocalhost = u"localhost:" + Utf16(std::to_string(settings.port)) + u"@seclog";
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string tls;
    std::string ca;
    bool bEncrypted; // false: plain, or refused when bRefused
    bool bRefused;
  };
  // "on" is given both the wrong CA and the wrong name and must still connect, as it checks
  // neither. The two refused "verify" cases each differ from the accepted one in a single point,
  // the CA or the name. "OFF" in capitals must work like "off".
  const Case cases[] = {
      {"unset", atAddress, u"", "", false, false},
      {"off", atAddress, u"OFF", settings.ca, false, false},
      {"on, no certificate check", atLocalhost, u"on", settings.otherCa, true, false},
      {"verify", atAddress, u"verify", settings.ca, true, false},
      {"verify, another CA", atAddress, u"verify", settings.otherCa, false, true},
      {"verify, a name the certificate lacks", atLocalhost, u"verify", settings.ca, false, true},
      {"a mode that does not exist", atAddress, u"yes", "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SAConnection connection;
    // For the "unset" case this stores an empty value, which must count the same as never setting
    // the option.
    connection.setOption(u"TLS") = c.tls;
    connection.setOption(u"TLSCA") = Utf16(c.ca);
    try {
      connection.Connect(c.text, Utf16(settings.user), Utf16(settings.password), SA_MySQL_Client);
      // Reached only if Connect returned, so a case that should be refused fails here; one that
      // should connect but throws fails in the handler below. An empty cipher name means the
      // session is plain.
      EXPECT_FALSE(c.bRefused);
      EXPECT_EQ(connection.TlsCipher().View().empty(), !c.bEncrypted) << connection.TlsCipher().ToUtf8();
    } catch (const SAException& error) {
      EXPECT_TRUE(c.bRefused) << error.what();
      EXPECT_FALSE(connection.isConnected());
    }
  }
}

} // namespace

namespace {

// A server without TLS at the head of the list is passed over like one that
// does not answer: it gets nothing of the login, and the session is made on
// the next server, encrypted.
TEST(SAConnectionTls, AServerWithoutTlsInTheListIsPassedOver) {
  const testdb::TestDbSettings& settings = FixtureSettings();
  // Stands in for a server without TLS and notes what it receives, so the case can check that
  // nothing of the login was sent to it.
  testdb::CLoginListener impostor({"mysql_clear_password", "", ""});
  SAConnection connection;
  connection.setOption(u"TLS") = u"on";
  // The listener is named first and the real server second, so the real one is reached only after
  // the first was tried and passed over.
  connection.Connect(Utf16("127.0.0.1:" + std::to_string(impostor.Port()) + "," + settings.host + ":" +
                           std::to_string(settings.port) + "@seclog"),
                     Utf16(settings.user), Utf16(settings.password), SA_MySQL_Client);
  EXPECT_FALSE(connection.TlsCipher().View().empty());
  EXPECT_TRUE(impostor.Received().empty());
  // Without this check, receiving nothing could also mean that the first server was never
  // contacted.
  EXPECT_TRUE(impostor.ClientCame());
}

} // namespace
