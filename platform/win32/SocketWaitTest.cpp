#include "platform/SocketWait.h"

#include <gtest/gtest.h>
#include <winsock2.h>

#include <chrono>

namespace {

class SocketWait : public ::testing::Test {
protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override { WSACleanup(); }

  // A new TCP socket bound to a free loopback port, and that port's address.
  static SOCKET BoundToLoopback(sockaddr_in& address) {
    const SOCKET bound = socket(AF_INET, SOCK_STREAM, 0);
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int length = sizeof address;
    EXPECT_EQ(getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
    return bound;
  }
};

TEST_F(SocketWait, AnOrdinaryConnectionPassesTheGuardAndTimesOutWhenIdle) {
  sockaddr_in address;
  const SOCKET listener = BoundToLoopback(address);
  ASSERT_EQ(listen(listener, 1), 0);
  const SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const SOCKET accepted = accept(listener, nullptr, nullptr);
  const auto clientHandle = static_cast<intptr_t>(client);
  EXPECT_EQ(platform::WaitForSocket(clientHandle, true, 50, true), 0);
  EXPECT_EQ(platform::WaitForSocket(clientHandle, false, 1000, true), 1);
  ASSERT_EQ(send(accepted, "x", 1, 0), 1);
  EXPECT_EQ(platform::WaitForSocket(clientHandle, true, 1000, true), 1);
  closesocket(accepted);
  closesocket(client);
  closesocket(listener);
}

// A socket bound to a loopback port and connected to that same port (a
// simultaneous open with itself, where the system's TCP makes one).
TEST_F(SocketWait, RefusesASocketConnectedToItselfAtOnceWhenAsked) {
  sockaddr_in address;
  const SOCKET self = BoundToLoopback(address);
  if (connect(self, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(self);
    GTEST_SKIP() << "this system's TCP connects no socket to itself";
  }
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::WaitForSocket(static_cast<intptr_t>(self), true, 5000, true), -1);
  EXPECT_EQ(platform::WaitForSocket(static_cast<intptr_t>(self), false, 5000, true), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(platform::WaitForSocket(static_cast<intptr_t>(self), false, 50, false), 1);
  closesocket(self);
}

// A connection refused by a port nobody listens on shows as ready, as poll()
// reports an error, rather than waiting out the limit.
TEST_F(SocketWait, AFailedConnectEndsTheWait) {
  sockaddr_in address;
  const SOCKET listener = BoundToLoopback(address);
  closesocket(listener);
  const SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
  u_long nonBlocking = 1;
  ASSERT_EQ(ioctlsocket(client, FIONBIO, &nonBlocking), 0);
  connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::WaitForSocket(static_cast<intptr_t>(client), false, 5000, false), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  closesocket(client);
}

} // namespace
