#include "platform/Com.h"

#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// The kernel's random bytes are fetched a block at a time and each handed out
// once: a system call per block instead of one per GUID. One block for the
// whole process, so the memory kept is fixed whatever the number of threads.
constexpr size_t BLOCK_BYTES = 512;

std::mutex g_blockMutex;
unsigned char g_block[BLOCK_BYTES];
size_t g_nUsed = BLOCK_BYTES; // bytes of the block handed out (or never filled)

// A forked child would otherwise hand out the bytes its parent hands out next.
// The lock is held across the fork so that the child never inherits it taken.
void LockForFork() { g_blockMutex.lock(); }
void UnlockInParent() { g_blockMutex.unlock(); }
void DropBlockInChild() {
  std::memset(g_block, 0, sizeof g_block);
  g_nUsed = BLOCK_BYTES;
  g_blockMutex.unlock();
}

const bool g_bForkHandlersSet = pthread_atfork(&LockForFork, &UnlockInParent, &DropBlockInChild) == 0;

// Fills `bytes` from the kernel; false when it gives none.
bool ReadKernelRandom(unsigned char* bytes, size_t count) {
  size_t filled = 0;
  while (filled < count) {
    const ssize_t got = getrandom(bytes + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<size_t>(got);
  }
  return true;
}

// Sixteen bytes never handed out before; false when the kernel gives none.
bool TakeRandomBytes(unsigned char* out) {
  // Without the fork handlers a block could be shared with a child.
  if (!g_bForkHandlersSet) return ReadKernelRandom(out, sizeof(GUID));
  const std::lock_guard lock(g_blockMutex);
  if (g_nUsed + sizeof(GUID) > BLOCK_BYTES) {
    if (!ReadKernelRandom(g_block, BLOCK_BYTES)) return false;
    g_nUsed = 0;
  }
  std::memcpy(out, g_block + g_nUsed, sizeof(GUID));
  std::memset(g_block + g_nUsed, 0, sizeof(GUID));
  g_nUsed += sizeof(GUID);
  return true;
}

} // namespace

int32_t CoInitialize(void*) { return 0; }

void CoUninitialize() {}

int32_t CoCreateGuid(GUID* guid) {
  if (!guid) return -1;
  GUID made;
  if (!TakeRandomBytes(reinterpret_cast<unsigned char*>(&made))) return -1;
  made.Data3 = static_cast<uint16_t>((made.Data3 & 0x0FFF) | 0x4000); // version 4
  made.Data4[0] = static_cast<uint8_t>((made.Data4[0] & 0x3F) | 0x80); // RFC 4122 variant
  *guid = made;
  return 0;
}

} // namespace platform
