/*
 * Provides the two ends of a simulated server outage: a port number with no listener, and a
 * listener on a chosen port. The caller owns the descriptor that ListenOnLoopback returns and must
 * close it.
 */
#include "tests/support/LoopbackSocket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testdb {

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

} // namespace

int UnusedLoopbackPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  // Replaces the requested port 0 by the one the kernel assigned.
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

int ListenOnLoopback(int port, int backlog) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int reuse = 1;
  // Must be set before bind; otherwise connections of an earlier server still in TIME_WAIT can
  // keep the port occupied.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  const sockaddr_in address = Loopback(port);
  int bound = -1;
  // 100 attempts with 20 ms pauses make up the 2 s.
  for (int attempt = 0; attempt < 100 && bound != 0; ++attempt) {
    bound = bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (bound != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(bound, 0) << "port " << port;
  EXPECT_EQ(listen(listener, backlog), 0);
  return listener;
}

} // namespace testdb
