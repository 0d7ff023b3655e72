// The client layer across a server restart and its statement cache, on
// servers of the tests' own.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "saclient/SAClient.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/TestDatabase.h"

namespace {

using testdb::CRawConnection;
using testdb::CScratchServer;
using testdb::TestDbSettings;
using testdb::Utf16;

void Open(SAConnection& connection, const TestDbSettings& settings, bool cacheStatements) {
  connection.setOption(u"CharacterSet") = u"utf8mb4";
  connection.setOption(u"MYSQL_OPT_RECONNECT") = u"true";
  connection.setOption(u"PreparedStatementCache") = cacheStatements ? u"true" : u"false";
  connection.Connect(testdb::ConnectionText(settings), Utf16(settings.user), Utf16(settings.password),
                     SA_MySQL_Client);
}

void CreateItems(const TestDbSettings& settings) {
  CRawConnection(settings).Query("CREATE TABLE items (Id VARCHAR(64) PRIMARY KEY) CHARSET utf8mb4");
}

void Insert(SAConnection& connection, const std::u16string& id) {
  SACommand command(&connection, u"INSERT INTO items (Id) VALUES (?)");
  command.SetParamText(1, id);
  command.Execute();
}

std::vector<std::string> StoredIds(const TestDbSettings& settings) {
  std::vector<std::string> ids;
  for (const auto& row : CRawConnection(settings).Query("SELECT Id FROM items ORDER BY Id")) ids.push_back(*row[0]);
  return ids;
}

// A server-wide status counter. The query reading it is a prepared statement
// itself and counts in Com_stmt_prepare and Prepared_stmt_count: callers
// subtract it.
long GlobalStatus(CRawConnection& raw, const std::string& name) {
  return std::stol(raw.QueryValue("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = ?",
                                  {name})
                       .value());
}

// A socket listening on 127.0.0.1:port that accepts nothing.
class CSilentListener {
public:
  explicit CSilentListener(int port) : m_nSocket(testdb::ListenOnLoopback(port, 4)) {}
  ~CSilentListener() { close(m_nSocket); }
  CSilentListener(const CSilentListener&) = delete;
  CSilentListener& operator=(const CSilentListener&) = delete;

private:
  int m_nSocket;
};

class ServerRestart : public ::testing::TestWithParam<bool> {};

TEST_P(ServerRestart, AConnectionRecoversByItselfWithAutocommitOff) {
  CScratchServer server("restart");
  CreateItems(server.Settings());
  SAConnection connection;
  Open(connection, server.Settings(), GetParam());
  Insert(connection, u"before");
  connection.Commit();
  // Closed while the server is unreachable, one before and one after it
  // noticed the loss; both hold a kept statement and an open transaction.
  SAConnection unaware;
  SAConnection aware;
  Open(unaware, server.Settings(), GetParam());
  Insert(unaware, u"never committed 1");
  Open(aware, server.Settings(), GetParam());
  Insert(aware, u"never committed 2");

  server.Stop();
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(Insert(connection, u"while down"), SAException);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  }
  EXPECT_THROW(Insert(aware, u"while down"), SAException);
  {
    // Something now holds the port but never answers: a reconnect attempt
    // would wait out the connect timeout.
    const CSilentListener silent(server.Settings().port);
    const auto closing = std::chrono::steady_clock::now();
    unaware.Disconnect();
    aware.Disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(1));
  }

  server.Start();
  Insert(connection, u"after");
  EXPECT_EQ(StoredIds(server.Settings()), std::vector<std::string>{"before"}); // not committed yet
  connection.Commit();
  EXPECT_EQ(StoredIds(server.Settings()), (std::vector<std::string>{"after", "before"}));
}

INSTANTIATE_TEST_SUITE_P(StatementCache, ServerRestart, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "On" : "Off"; });

// A transaction that held work when the server went away is gone with its
// session. The first Commit or statement after that fails instead of carrying
// on in a fresh session, where a Commit would report success for changes that
// are gone; the one after it reconnects.
TEST(ServerRestart, WorkOfAnEndedSessionIsNotCommitted) {
  CScratchServer server("lost-work");
  CreateItems(server.Settings());
  struct Case {
    const char* what;
    void (*afterRestart)(SAConnection&);
  };
  const Case cases[] = {
      {"commit", [](SAConnection& connection) { connection.Commit(); }},
      {"next statement", [](SAConnection& connection) { Insert(connection, u"second"); }},
  };
  for (const Case& c : cases) {
    SAConnection connection;
    Open(connection, server.Settings(), true);
    Insert(connection, u"first");
    server.Stop();
    server.Start();
    EXPECT_THROW(c.afterRestart(connection), SAException) << c.what;
    connection.Commit();
    EXPECT_TRUE(StoredIds(server.Settings()).empty()) << c.what;

    Insert(connection, u"again"); // the connection itself works on
    connection.Commit();
    EXPECT_EQ(StoredIds(server.Settings()), std::vector<std::string>{"again"}) << c.what;
    CRawConnection(server.Settings()).Query("DELETE FROM items");
  }
}

TEST(StatementCache, PreparesARepeatedStatementOnce) {
  CScratchServer server("cache-count");
  CreateItems(server.Settings());
  CRawConnection raw(server.Settings());
  constexpr int ROWS = 50;
  for (const bool cached : {true, false}) {
    SAConnection connection;
    Open(connection, server.Settings(), cached);
    const long before = GlobalStatus(raw, "COM_STMT_PREPARE");
    for (int i = 0; i < ROWS; ++i) {
      Insert(connection, Utf16((cached ? "on-" : "off-") + std::to_string(i)));
      connection.Commit();
    }
    const long prepared = GlobalStatus(raw, "COM_STMT_PREPARE") - before - 1;
    EXPECT_EQ(prepared, cached ? 1 : ROWS) << (cached ? "cache on" : "cache off");
  }
  EXPECT_EQ(StoredIds(server.Settings()).size(), 2u * ROWS);
}

TEST(StatementCache, KeepsAtMostItsCapacityAndClosesThemOnDisconnect) {
  CScratchServer server("cache-bound");
  CRawConnection raw(server.Settings());
  SAConnection connection;
  Open(connection, server.Settings(), true);
  const size_t texts = SAConnection::STATEMENT_CACHE_CAPACITY + 8;
  for (size_t i = 0; i < texts; ++i) SACommand(&connection, Utf16("DO " + std::to_string(i))).Execute();
  EXPECT_EQ(GlobalStatus(raw, "PREPARED_STMT_COUNT") - 1, static_cast<long>(SAConnection::STATEMENT_CACHE_CAPACITY));
  connection.Disconnect();
  // The server ends a closed session on its own time.
  long open = 0;
  for (int wait = 0; wait < 100; ++wait) {
    open = GlobalStatus(raw, "PREPARED_STMT_COUNT") - 1;
    if (open == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(open, 0);
}

} // namespace
