// Loopback sockets for tests that stand in for a server: a port nothing
// listens on, and a listening socket on a given port.
#pragma once

namespace testdb {

// A loopback port that nothing listens on (the kernel handed it out a moment
// ago and it was given back).
int UnusedLoopbackPort();

// A socket listening on 127.0.0.1:port, bound with SO_REUSEADDR; the port of
// a server that was just killed may take a moment to be free, so binding is
// tried for up to 2 s. Fails the running test when it cannot bind.
int ListenOnLoopback(int port, int backlog);

} // namespace testdb
