#include "platform/SocketWait.h"

#include <winsock2.h>

#include <cstring>

namespace platform {

namespace {

bool IsConnectedToItself(SOCKET socket) {
  sockaddr_storage local{};
  sockaddr_storage peer{};
  int localLength = sizeof local;
  int peerLength = sizeof peer;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) return false;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) return false; // not connected yet
  return localLength == peerLength && std::memcmp(&local, &peer, static_cast<size_t>(localLength)) == 0;
}

} // namespace

int WaitForSocket(intptr_t socket, bool forRead, int timeoutMs, bool refuseSelfConnection) {
  const SOCKET handle = static_cast<SOCKET>(socket);
  if (refuseSelfConnection && IsConnectedToItself(handle)) return -1;
  // A connection that fails is reported among the exceptions, not as
  // writable: both count as ready, as an error does for poll().
  fd_set wanted;
  fd_set failed;
  FD_ZERO(&wanted);
  FD_ZERO(&failed);
  FD_SET(handle, &wanted);
  FD_SET(handle, &failed);
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  const int ready = select(0, forRead ? &wanted : nullptr, forRead ? nullptr : &wanted, &failed,
                           timeoutMs < 0 ? nullptr : &limit);
  if (ready == SOCKET_ERROR) return -1;
  if (ready > 0 && refuseSelfConnection && IsConnectedToItself(handle)) return -1;
  return ready > 0 ? 1 : 0;
}

} // namespace platform
