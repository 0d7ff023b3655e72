// Servers that answer but cannot take rows, and servers that stop answering,
// passed over by the walks of a connection's list: on a listener of the
// tests' own that logs clients in and refuses every statement as a cluster
// node that is not ready does, and on real servers, one of them frozen.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "saclient/SAClient.h"
#include "saclient/ServerPassOver.h"
#include "tests/support/NotReadyServer.h"
#include "tests/support/ItemsTable.h"
#include "tests/support/TestDatabase.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testdb::CNotReadyServer;
using testdb::CRawConnection;
using testdb::CreateItems;
using testdb::InsertItem;
using testdb::CScratchServer;
using testdb::TestDbSettings;
using testdb::Utf16;

std::string Server(int port) { return "127.0.0.1:" + std::to_string(port); }

void Connect(SAConnection& connection, const std::string& servers, const TestDbSettings& settings) {
  connection.setOption(u"MYSQL_OPT_RECONNECT") = u"true";
  connection.Connect(Utf16(servers + "@" + settings.database), Utf16(settings.user), Utf16(settings.password),
                     SA_MySQL_Client);
}

std::vector<std::string> Ids(const TestDbSettings& settings, const std::string& table) {
  std::vector<std::string> ids;
  for (const auto& row : CRawConnection(settings).Query("SELECT Id FROM " + table + " ORDER BY Id")) {
    ids.push_back(*row[0]);
  }
  return ids;
}

// The first server of the list logs in but refuses every row, as a node that
// is not ready or a server running read-only does: the row goes to the next
// server in the same call, and neither later rows nor a new Connect of the
// same connection go back to the first while it is passed over.
TEST(PassOver, ANodeThatTakesLoginsButNoRowsIsPassedOverForTheNext) {
  const TestDbSettings& settings = testdb::FixtureSettings();
  const std::string table = testdb::TableForCurrentTest();
  CreateItems(settings, table);
  const std::pair<uint16_t, const char*> refusals[] = {
      {CNotReadyServer::NOT_READY, "WSREP has not yet prepared node for application use"},
      {1290, "The MariaDB server is running with the --read-only option so it cannot execute this statement"},
  };
  for (const auto& [error, message] : refusals) {
    const CNotReadyServer notReady(error, message);
    SAConnection connection;
    const std::string list = Server(notReady.Port()) + "," + Server(settings.port);
    const std::string prefix = std::to_string(error) + "-";
    Connect(connection, list, settings);
    for (int row = 0; row < 20; ++row) InsertItem(connection, table, prefix + std::to_string(row));
    connection.Disconnect();
    Connect(connection, list, settings);
    InsertItem(connection, table, prefix + "after a new connect");

    EXPECT_EQ(notReady.Accepted(), 1) << error;
    EXPECT_EQ(notReady.Logins(), 1) << error;
    EXPECT_EQ(notReady.Refused(), 1) << error;
  }
  EXPECT_EQ(Ids(settings, table).size(), 42u);
}

// A list of one such server: every row fails at once with the server's own
// reason, and the server sees one session per pass-over span, not one or two
// per row (the login it takes does not reset the connection's pacing).
TEST(PassOver, ALoneNodeThatIsNotReadyIsTriedOncePerSpan) {
  const TestDbSettings& settings = testdb::FixtureSettings();
  const CNotReadyServer notReady;
  SAConnection connection;
  Connect(connection, Server(notReady.Port()), settings);
  int rows = 0;
  for (const auto end = Clock::now() + 2s; Clock::now() < end; ++rows) {
    const auto started = Clock::now();
    EXPECT_THROW(InsertItem(connection, "items", "row"), SAException);
    EXPECT_LT(Clock::now() - started, 1s);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_GT(rows, 100);
  EXPECT_EQ(notReady.Accepted(), 1);
  EXPECT_EQ(connection.LastErrorNumber(), CNotReadyServer::NOT_READY);
  EXPECT_NE(connection.LastErrorText().ToUtf8().find("not yet prepared"), std::string::npos)
      << connection.LastErrorText().ToUtf8();

  std::this_thread::sleep_for(CServerPassOver::FIRST_PASS_OVER + 100ms);
  EXPECT_THROW(InsertItem(connection, "items", "row"), SAException);
  EXPECT_EQ(notReady.Accepted(), 2);
}

// A frozen server costs the session on it one read timeout, a new connection
// one connect timeout; the next walks pass it over.
TEST(PassOver, AFrozenServerCostsOneTimeoutThenIsPassedOver) {
  CScratchServer first("passover-1");
  CScratchServer second("passover-2", &first);
  const std::string table = "items";
  CreateItems(first.Settings(), table);
  CreateItems(second.Settings(), table);
  const std::string list = Server(first.Settings().port) + "," + Server(second.Settings().port);

  SAConnection onFirst;
  Connect(onFirst, list, first.Settings());
  InsertItem(onFirst, table, "before");
  first.Freeze();
  auto started = Clock::now();
  InsertItem(onFirst, table, "frozen");
  EXPECT_LT(Clock::now() - started, 8s + 3s); // the read timeout and a new session

  SAConnection fresh;
  started = Clock::now();
  Connect(fresh, list, first.Settings());
  EXPECT_LT(Clock::now() - started, 4s + 3s); // the connect timeout
  InsertItem(fresh, table, "fresh");
  fresh.Disconnect();
  started = Clock::now();
  Connect(fresh, list, first.Settings());
  EXPECT_LT(Clock::now() - started, 1s);
  InsertItem(fresh, table, "again");
  first.Resume();

  EXPECT_EQ(Ids(first.Settings(), table), std::vector<std::string>{"before"});
  EXPECT_EQ(Ids(second.Settings(), table), (std::vector<std::string>{"again", "fresh", "frozen"}));
}

} // namespace
