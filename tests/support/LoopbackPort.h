// TCP ports on 127.0.0.1 for tests of connection failures.
#pragma once

namespace testsupport {

// A port on which nothing listens (as far as can be known): bound once by the
// system's choice and closed again. Throws std::runtime_error when none is had.
int ClosedPort();
// True when something accepts connections on the port.
bool PortInUse(int port);

} // namespace testsupport
