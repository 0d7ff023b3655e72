// The lock of the debugger channel's sink: many writers inside the sink at
// once, or the one installer that replaces it. Internal to the platform
// library.
//
// Windows uses the system's slim reader/writer lock: the MinGW-w64 run-time's
// std::shared_mutex (its POSIX-threads emulation) once let a writer into the
// old sink after the installer had been given the lock exclusively and had
// returned. Elsewhere it is std::shared_mutex.
//
// Neither form may be taken twice by one thread, in either mode.
#pragma once

namespace platform {

void LockDebugOutputShared();
void UnlockDebugOutputShared();
void LockDebugOutputExclusive();
void UnlockDebugOutputExclusive();

} // namespace platform
