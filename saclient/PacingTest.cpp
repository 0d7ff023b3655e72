// Paced connection attempts and failover across a list of servers, on real
// servers and on sockets that stand in for a server that is down.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "saclient/SAClient.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/ItemsTable.h"
#include "tests/support/TestDatabase.h"

namespace {

using namespace std::chrono_literals;
using testdb::CRawConnection;
using testdb::CreateItems;
using testdb::InsertItem;
using testdb::CScratchServer;
using testdb::TestDbSettings;
using testdb::Utf16;

// Listens on 127.0.0.1:port and closes every connection as soon as it is
// accepted, counting them: a server that is there for TCP but never answers
// a client, so each connection attempt shows as one accept.
class CClosingListener {
public:
  explicit CClosingListener(int port) : m_nSocket(testdb::ListenOnLoopback(port, 64)) {
    m_thread = std::thread([this] {
      pollfd wanted{m_nSocket, POLLIN, 0};
      while (!m_bStop) {
        if (poll(&wanted, 1, 20) <= 0) continue;
        const int accepted = accept(m_nSocket, nullptr, nullptr);
        if (accepted < 0) continue;
        close(accepted);
        ++m_nAccepted;
      }
    });
  }
  ~CClosingListener() {
    m_bStop = true;
    m_thread.join();
    close(m_nSocket);
  }
  CClosingListener(const CClosingListener&) = delete;
  CClosingListener& operator=(const CClosingListener&) = delete;

  int Accepted() const { return m_nAccepted; }

private:
  int m_nSocket;
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_nAccepted{0};
  std::thread m_thread;
};

std::u16string Text(const std::string& servers, const TestDbSettings& settings) {
  return Utf16(servers + "@" + settings.database);
}

void Connect(SAConnection& connection, const std::u16string& text, const TestDbSettings& settings) {
  connection.setOption(u"MYSQL_OPT_RECONNECT") = u"true";
  connection.Connect(text, Utf16(settings.user), Utf16(settings.password), SA_MySQL_Client);
}

// Calls `attempt` for `span` and returns how many calls there were; every
// call must fail, and fail fast.
int HammerWhileDown(const std::function<void()>& attempt, std::chrono::milliseconds span) {
  int calls = 0;
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(attempt(), SAException);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    ++calls;
    std::this_thread::sleep_for(1ms);
  }
  return calls;
}

// Over two seconds of calls, a connection paced from 100 ms doubling makes
// its attempts at about 0, 0.1, 0.3, 0.7 and 1.5 s; unpaced it would make one
// per call.
constexpr int MOST_ATTEMPTS_IN_TWO_SECONDS = 7;

TEST(Pacing, ConnectsDuringAnOutageAreFewAndFailAtOnceBetween) {
  const TestDbSettings& settings = testdb::FixtureSettings();
  const int port = testdb::UnusedLoopbackPort();
  const CClosingListener down(port);
  SAConnection connection;
  const std::u16string text = Text("127.0.0.1:" + std::to_string(port), settings);
  const int calls = HammerWhileDown([&] { Connect(connection, text, settings); }, 2000ms);
  EXPECT_GT(calls, 100);
  EXPECT_GE(down.Accepted(), 3);
  EXPECT_LE(down.Accepted(), MOST_ATTEMPTS_IN_TWO_SECONDS);
  EXPECT_FALSE(connection.isConnected());
}

// The sessions made again have the first one's options: localhost with a port
// is TCP (the scratch server has no socket at the default path) and TLS is on.
// While the attempts are held back, the last error stays the attempt's own.
TEST(Pacing, ReconnectsOfALostSessionAreFewAndTheSessionComesBack) {
  CScratchServer server("pacing");
  const std::string table = "items";
  CreateItems(server.Settings(), table);
  SAConnection connection;
  connection.setOption(u"TLS") = u"on";
  Connect(connection, Text("localhost:" + std::to_string(server.Settings().port), server.Settings()),
          server.Settings());
  InsertItem(connection, table, "before");
  EXPECT_FALSE(connection.TlsCipher().View().empty());

  server.Kill();
  {
    const CClosingListener down(server.Settings().port);
    const int calls = HammerWhileDown([&] { InsertItem(connection, table, "while down"); }, 2000ms);
    EXPECT_GT(calls, 100);
    EXPECT_LE(down.Accepted(), MOST_ATTEMPTS_IN_TWO_SECONDS);
    EXPECT_TRUE(connection.isConnected());
    EXPECT_TRUE(connection.isLost());
    EXPECT_NE(connection.LastErrorNumber(), 0);
    EXPECT_EQ(connection.LastErrorText().ToUtf8().find("waiting before the next"), std::string::npos)
        << connection.LastErrorText().ToUtf8();
  }
  server.Start();
  std::this_thread::sleep_for(2100ms); // the longest wait between attempts
  InsertItem(connection, table, "after");
  EXPECT_FALSE(connection.isLost());
  EXPECT_FALSE(connection.TlsCipher().View().empty());
  EXPECT_EQ(CRawConnection(server.Settings()).Query("SELECT Id FROM items ORDER BY Id").size(), 2u);
}

// The first server of the list is down from the start; the second takes the
// session. When the first answers again and the second goes away, the session
// is made again from the start of the list.
TEST(Failover, ASessionGoesToTheFirstServerOfTheListThatAnswers) {
  CScratchServer first("failover-1");
  CScratchServer second("failover-2", &first); // a list's servers share their accounts, as a cluster's nodes do
  const std::string table = "items";
  CreateItems(first.Settings(), table);
  CreateItems(second.Settings(), table);
  const std::string list = "127.0.0.1:" + std::to_string(first.Settings().port) + ",127.0.0.1:" +
                           std::to_string(second.Settings().port);
  first.Kill();

  SAConnection connection;
  Connect(connection, Text(list, first.Settings()), first.Settings());
  InsertItem(connection, table, "on second");
  first.Start();
  second.Kill();
  InsertItem(connection, table, "on first"); // the lost session is made again at once, on the first server
  second.Start();
  InsertItem(connection, table, "first again");

  const auto ids = [&](const TestDbSettings& settings) {
    std::vector<std::string> found;
    for (const auto& row : CRawConnection(settings).Query("SELECT Id FROM items ORDER BY Id")) found.push_back(*row[0]);
    return found;
  };
  EXPECT_EQ(ids(first.Settings()), (std::vector<std::string>{"first again", "on first"}));
  EXPECT_EQ(ids(second.Settings()), std::vector<std::string>{"on second"});
}

} // namespace
