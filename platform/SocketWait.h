// Waiting on a connected socket, for a database client that hands its waits
// to the caller, with a guard against a connection to itself.
#pragma once

#include <cstdint>

#include "platform/Export.h"

namespace platform {

// Waits until `socket` can be read (or written) or `timeoutMs` passes (-1: no
// limit). Returns 1 when it can, 0 on timeout, -1 on error. With
// `refuseSelfConnection`, returns -1 at once when the socket is connected to
// itself: its local address and port equal its peer's. A client connecting to a port in the kernel's range for outgoing
// ports can be given that very port as its own while no server listens there;
// such a connection would hold the server's port until it timed out.
QV_PLATFORM_API int WaitForSocket(intptr_t socket, bool forRead, int timeoutMs, bool refuseSelfConnection);

} // namespace platform
