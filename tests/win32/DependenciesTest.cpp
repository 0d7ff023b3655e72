// The cross-built dependencies as the Windows build links them: the ACE DLL
// delivers trace records to an installed backend from every thread, and the
// Connector/C DLL is reached through its __stdcall import library and talks
// to the network through Winsock.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <ace/Log_Msg.h>
#include <ace/Log_Msg_Backend.h>
#include <ace/Log_Record.h>
#include <mysql.h>
#include <errmsg.h>

namespace {

// One trace record as the backend received it; writer is the id of the thread that ran log.
struct CapturedRecord {
  unsigned long priority;
  std::string text;
  DWORD writer;
};

// Stands in as ACE's backend for its own lifetime and then puts the earlier one back. ACE calls
// log on the thread that writes the record, so GetCurrentThreadId there names the writer, and the
// mutex guards the list between threads.
class CBackend : public ACE_Log_Msg_Backend {
 public:
  CBackend() {
    ACE_Log_Msg* log = ACE_Log_Msg::instance();
    m_previousFlags = log->flags();
    m_pPrevious = ACE_Log_Msg::msg_backend(this);
    log->set_flags(ACE_Log_Msg::CUSTOM);
    log->clr_flags(ACE_Log_Msg::STDERR);
  }
  ~CBackend() override {
    ACE_Log_Msg* log = ACE_Log_Msg::instance();
    // CUSTOM has to be cleared before the old flags return, because set_flags adds to the bits
    // already set and would leave it on.
    log->clr_flags(ACE_Log_Msg::CUSTOM);
    log->set_flags(m_previousFlags);
    ACE_Log_Msg::msg_backend(m_pPrevious);
  }
  int open(const ACE_TCHAR*) override { return 0; }
  int reset() override { return 0; }
  int close() override { return 0; }
  ssize_t log(ACE_Log_Record& record) override {
    std::lock_guard lock(m_mutex);
    m_records.push_back({record.type(), record.msg_data(), GetCurrentThreadId()});
    return 0;
  }
  std::vector<CapturedRecord> Records() {
    std::lock_guard lock(m_mutex);
    return m_records;
  }

 private:
  std::mutex m_mutex;
  std::vector<CapturedRecord> m_records;
  ACE_Log_Msg_Backend* m_pPrevious;
  unsigned long m_previousFlags;
};

TEST(CrossBuiltAce, DeliversEveryThreadsRecordsWithItsThreadId) {
  CBackend backend;
  ACE_DEBUG((LM_INFO, "[%t]"));
  // Joining at once fixes the order the checks rely on: the main thread's record is at index 0,
  // this one at index 1, and both are stored before Records copies the list.
  std::thread([] { ACE_DEBUG((LM_ERROR, "from a second thread")); }).join();

  const std::vector<CapturedRecord> records = backend.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].priority, static_cast<unsigned long>(LM_INFO));
  EXPECT_EQ(records[0].text, "[" + std::to_string(records[0].writer) + "]") << "%t is the Win32 thread id";
  EXPECT_EQ(records[0].writer, GetCurrentThreadId());
  EXPECT_EQ(records[1].priority, static_cast<unsigned long>(LM_ERROR));
  EXPECT_EQ(records[1].text, "from a second thread");
  EXPECT_NE(records[1].writer, records[0].writer);
}

// A loopback port that nothing listens on: bound, read back, released.
unsigned short FreeLoopbackPort() {
  WSADATA data;
  // Winsock refuses socket calls until it is started; WSACleanup below balances this start.
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // The port stays 0, which lets bind pick a free one. getsockname then writes the chosen port
  // into the same structure, in network byte order, hence ntohs on return.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  EXPECT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  closesocket(probe);
  WSACleanup();
  return ntohs(address.sin_port);
}

TEST(CrossBuiltConnector, RefusedConnectionReportsWinsocksReason) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(std::string(mysql_get_client_info()).rfind("3.3.", 0), 0u) << mysql_get_client_info();
  const unsigned short port = FreeLoopbackPort();
  MYSQL* connection = mysql_init(nullptr);
  ASSERT_NE(connection, nullptr);
  // Options must be set before mysql_real_connect to affect it; this one limits the connection
  // attempt to 5 seconds.
  const unsigned int timeout = 5;
  mysql_options(connection, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  EXPECT_EQ(mysql_real_connect(connection, "127.0.0.1", "nobody", "", nullptr, port, nullptr, 0), nullptr);
  EXPECT_EQ(mysql_errno(connection), static_cast<unsigned int>(CR_CONNECTION_ERROR)) << mysql_error(connection);
  // WSAECONNREFUSED is 10061, so the message must contain "(10061)"; the client's own error code
  // alone would not show why the connection failed.
  EXPECT_NE(std::string(mysql_error(connection)).find("(" + std::to_string(WSAECONNREFUSED) + ")"), std::string::npos)
      << "the reason is Winsock's: " << mysql_error(connection);
  // A failed connect leaves the handle allocated, and its error text is read from it above, so it
  // is closed last.
  mysql_close(connection);
}

} // namespace
