#include "platform/SocketWait.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// A TCP socket bound to a loopback port and connected to that same port: the
// kernel makes such a connection (a simultaneous open with itself), which is
// what a client gets when its own port is the one it dials.
class CSelfConnectedSocket {
public:
  CSelfConnectedSocket() : m_nSocket(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(m_nSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&address), &length);
    EXPECT_EQ(connect(m_nSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~CSelfConnectedSocket() { close(m_nSocket); }
  CSelfConnectedSocket(const CSelfConnectedSocket&) = delete;
  CSelfConnectedSocket& operator=(const CSelfConnectedSocket&) = delete;
  int Descriptor() const { return m_nSocket; }

private:
  int m_nSocket;
};

TEST(SocketWait, RefusesASocketConnectedToItselfAtOnceWhenAsked) {
  const CSelfConnectedSocket self;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::WaitForSocket(self.Descriptor(), true, 5000, true), -1);
  EXPECT_EQ(platform::WaitForSocket(self.Descriptor(), false, 5000, true), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  // Without the guard it is a socket like another: writable, and with nothing
  // to read the wait times out.
  EXPECT_EQ(platform::WaitForSocket(self.Descriptor(), false, 50, false), 1);
  EXPECT_EQ(platform::WaitForSocket(self.Descriptor(), true, 50, false), 0);
}

TEST(SocketWait, AnOrdinaryConnectionPassesTheGuard) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int accepted = accept(listener, nullptr, nullptr);
  ASSERT_EQ(write(accepted, "x", 1), 1);
  EXPECT_EQ(platform::WaitForSocket(client, true, 1000, true), 1);
  close(accepted);
  close(client);
  close(listener);
}

} // namespace
