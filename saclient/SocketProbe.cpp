/*
 * Polls with a zero timeout, so it returns at once; a poll that fails or shows nothing counts as a
 * session still open.
 */
#include "saclient/SocketProbe.h"

#include <poll.h>

bool SessionEndedByServer(int fd) {
  if (fd < 0) return false;
  pollfd probe{};
  probe.fd = fd;
  probe.events = POLLIN;
  if (poll(&probe, 1, 0) <= 0) return false;
  return (probe.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}
