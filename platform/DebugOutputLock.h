// The lock of the debugger channel's sink: many writers inside the sink at
// once, or the one installer that replaces it. Internal to the platform
// library.
//
// Windows uses the system's slim reader/writer lock rather than the MinGW-w64
// run-time's std::shared_mutex, which that run-time builds out of its POSIX
// threads emulation (two mutexes and a condition variable, its reader's unlock
// choosing its path from a counter read without a lock). Elsewhere it is
// std::shared_mutex.
//
// Neither form may be taken twice by one thread, in either mode.
#pragma once

namespace platform {

void LockDebugOutputShared();
void UnlockDebugOutputShared();
void LockDebugOutputExclusive();
void UnlockDebugOutputExclusive();

} // namespace platform
