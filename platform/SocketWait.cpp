/*
 * Polls one descriptor for a single direction, checking for a self-connection on both sides of the
 * wait when asked.
 */
#include "platform/SocketWait.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

bool IsConnectedToItself(int socket) {
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t localLength = sizeof local;
  socklen_t peerLength = sizeof peer;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) return false;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) return false; // not connected yet
  return localLength == peerLength && std::memcmp(&local, &peer, localLength) == 0;
}

} // namespace

int WaitForSocket(intptr_t socket, bool forRead, int timeoutMs, bool refuseSelfConnection) {
  const int descriptor = static_cast<int>(socket);
  if (refuseSelfConnection && IsConnectedToItself(descriptor)) return -1;
  pollfd wanted{descriptor, static_cast<short>(forRead ? POLLIN : POLLOUT), 0};
  int ready;
  do {
    ready = poll(&wanted, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  // A connect still in progress had no peer at the first check and may have reached itself during
  // the wait.
  if (ready > 0 && refuseSelfConnection && IsConnectedToItself(descriptor)) return -1;
  // Ready includes POLLERR and POLLHUP, so 1 can also mean that the next read or write will fail.
  return ready < 0 ? -1 : ready;
}

} // namespace platform
