// A loopback listener that speaks enough of the MySQL protocol to log any
// client in (without TLS, whatever its user and password) and then answers
// every statement but SET with one error: a cluster node that takes logins
// but is not ready for clients. It counts what it saw.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testdb {

class CNotReadyServer {
public:
  // 1047 is what a cluster node answers until it is ready, and after it lost
  // its quorum.
  static constexpr uint16_t NOT_READY = 1047;

  explicit CNotReadyServer(uint16_t errorNumber = NOT_READY,
                           std::string message = "WSREP has not yet prepared node for application use");
  ~CNotReadyServer();
  CNotReadyServer(const CNotReadyServer&) = delete;
  CNotReadyServer& operator=(const CNotReadyServer&) = delete;

  int Port() const { return m_nPort; }
  int Accepted() const { return m_nAccepted.load(); }
  int Logins() const { return m_nLogins.load(); }
  int Refused() const { return m_nRefused.load(); }

private:
  void Accept();
  void Serve(int socket);

  uint16_t m_nErrorNumber;
  std::string m_strMessage;
  int m_nListener;
  int m_nPort;
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_nAccepted{0};
  std::atomic<int> m_nLogins{0};
  std::atomic<int> m_nRefused{0};
  std::thread m_acceptor;
  std::mutex m_sessionsMutex;
  std::vector<std::thread> m_sessions;
};

} // namespace testdb
