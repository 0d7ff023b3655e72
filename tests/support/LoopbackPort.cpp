#include "tests/support/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace testsupport {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

} // namespace

int ClosedPort() {
  const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  // Binding to port 0 lets the kernel choose; getsockname then overwrites `address` with the port
  // it chose. The chain stops at the first failure, which is thrown only after the socket is
  // closed.
  const bool bBound = socketFd >= 0 && bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (socketFd >= 0) close(socketFd); // bound but never listening: nothing answers there
  if (!bBound) throw std::runtime_error("cannot find a free port");
  return ntohs(address.sin_port);
}

bool PortInUse(int port) {
  const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
  if (socketFd < 0) throw std::runtime_error("socket failed");
  const sockaddr_in address = Loopback(port);
  // Any connect error counts as not in use. A success is a real connection, which the listener
  // will see.
  const bool bInUse = connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(socketFd);
  return bInUse;
}

} // namespace testsupport
