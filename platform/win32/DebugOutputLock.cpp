#include "platform/DebugOutputLock.h"

#include "platform/win32/WindowsApi.h"

namespace platform {
namespace {

// Statically initialised: usable from the first text, before any constructor ran.
SRWLOCK g_lock = SRWLOCK_INIT;

} // namespace

void LockDebugOutputShared() { ::AcquireSRWLockShared(&g_lock); }
void UnlockDebugOutputShared() { ::ReleaseSRWLockShared(&g_lock); }
void LockDebugOutputExclusive() { ::AcquireSRWLockExclusive(&g_lock); }
void UnlockDebugOutputExclusive() { ::ReleaseSRWLockExclusive(&g_lock); }

} // namespace platform
