// A stand-in for a MySQL-protocol server that lets nobody in: it greets one
// client on 127.0.0.1 without offering TLS, asks for the login methods it is
// told to, and keeps every byte the client sends. Tests use it to show what a
// client gives away to a server it cannot trust.
#pragma once

#include <string>
#include <thread>

namespace testdb {

// The password tests give to clients of the listener (24 characters, as a
// deployment's might be). tests/reliability/scan-test-log fails when it shows
// in a test log, as it does for the test server's.
inline constexpr char LISTENER_PASSWORD[] = "Qv7-listener-secret-42xZ";

struct LoginScript {
  // The login method the greeting names (with the capability to name one).
  std::string greetingMethod = "mysql_native_password";
  // Asked for in an authentication switch after the client's first reply;
  // empty: the first reply is answered with an access-denied error.
  std::string switchMethod;
  // The data that goes with the switch (its challenge or question).
  std::string switchData;
};

class CLoginListener {
public:
  // Listens at once; the client may connect as soon as this returns.
  explicit CLoginListener(LoginScript script);
  ~CLoginListener();
  CLoginListener(const CLoginListener&) = delete;
  CLoginListener& operator=(const CLoginListener&) = delete;

  int Port() const { return m_nPort; }

  // Every byte the client sent, once it closed its end (or 10 s after the
  // greeting, or when no client came within 10 s). Call once.
  std::string Received();
  // After Received(): whether a client came, and the number of complete
  // packets it sent.
  bool ClientCame() const { return m_bClientCame; }
  int PacketsReceived() const { return m_nPackets; }

private:
  void Serve();

  LoginScript m_script;
  int m_nListener = -1;
  int m_nPort = 0;
  std::string m_strReceived;
  int m_nPackets = 0;
  bool m_bClientCame = false;
  std::thread m_thread;
};

} // namespace testdb
