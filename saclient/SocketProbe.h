// A local, non-blocking look at a connection's socket. Internal to the client layer.
#pragma once

// True when the server has ended the session on socket `fd`: the socket shows
// end of file, an error, or data although no command is outstanding (a server
// sends nothing unasked but a last error packet before it closes). Makes no
// round trip; false for an invalid descriptor.
bool SessionEndedByServer(int fd);
