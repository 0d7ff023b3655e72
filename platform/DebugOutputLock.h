// The lock of the debugger channel's sink: many writers inside the sink at
// once, or the one installer that replaces it. Internal to the platform
// library.
//
// Windows uses the system's slim reader/writer lock. The MinGW-w64 run-time's
// std::shared_mutex, built on its POSIX-threads emulation (two mutexes and a
// condition variable, its unlock choosing the reader's or the writer's path
// from a counter read without a lock), was seen under load to let the
// installer return while a writer was still inside the old sink. Elsewhere
// it is std::shared_mutex.
//
// Neither form may be taken twice by one thread, in either mode.
#pragma once

namespace platform {

void LockDebugOutputShared();
void UnlockDebugOutputShared();
void LockDebugOutputExclusive();
void UnlockDebugOutputExclusive();

} // namespace platform
