/*
 * Guards debug output with one process-wide reader-writer lock; each thread must undo its lock
 * with the matching unlock.
 */
#include "platform/DebugOutputLock.h"

#include <shared_mutex>

namespace platform {
namespace {

std::shared_mutex g_lock;

} // namespace

void LockDebugOutputShared() { g_lock.lock_shared(); }
void UnlockDebugOutputShared() { g_lock.unlock_shared(); }
void LockDebugOutputExclusive() { g_lock.lock(); }
void UnlockDebugOutputExclusive() { g_lock.unlock(); }

} // namespace platform
