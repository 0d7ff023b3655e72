#include "platform/Com.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// One getrandom call serves this many GUIDs on a thread: the call costs far
// more than the bytes it returns.
constexpr size_t kSupplyBytes = 512;

// Bumped in every child of a fork: a supply filled under another generation
// was copied from the parent and would repeat the parent's GUIDs.
std::atomic<uint64_t> g_forkGeneration{1};

void OnForkChild() { g_forkGeneration.fetch_add(1, std::memory_order_relaxed); }

// The handler is registered before any supply is filled, so a supply that
// exists in a child always predates a bump.
void RegisterForkHandler() {
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(nullptr, nullptr, &OnForkChild); });
}

// Bytes already handed out are wiped at once, so no GUID stays in memory here
// after it is made. Zero-initialised means empty.
struct CRandomSupply {
  unsigned char m_abBytes[kSupplyBytes];
  size_t m_nLeft;
  uint64_t m_nGeneration;
};

thread_local CRandomSupply t_supply;

// Kept out of line so the common path stays a few instructions.
__attribute__((noinline)) bool Refill(CRandomSupply& supply) {
  if (supply.m_nLeft != 0) explicit_bzero(supply.m_abBytes, sizeof supply.m_abBytes);
  supply.m_nLeft = 0;
  RegisterForkHandler();
  const uint64_t generation = g_forkGeneration.load(std::memory_order_relaxed);
  size_t filled = 0;
  while (filled < sizeof supply.m_abBytes) {
    const ssize_t got = getrandom(supply.m_abBytes + filled, sizeof supply.m_abBytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      explicit_bzero(supply.m_abBytes, filled);
      supply.m_nLeft = 0;
      return false;
    }
    filled += static_cast<size_t>(got);
  }
  supply.m_nLeft = sizeof supply.m_abBytes;
  supply.m_nGeneration = generation;
  return true;
}

} // namespace

int32_t CoInitialize(void*) { return 0; }

void CoUninitialize() {}

int32_t CoCreateGuid(GUID* guid) {
  if (!guid) return -1;
  // One look-up of the thread's supply; the empty asm keeps the compiler from
  // repeating the look-up (a call in a shared library) after the branch.
  CRandomSupply* supplyAddress = &t_supply;
  asm("" : "+r"(supplyAddress));
  CRandomSupply& supply = *supplyAddress;
  if (supply.m_nLeft < sizeof(GUID) || supply.m_nGeneration != g_forkGeneration.load(std::memory_order_relaxed)) {
    if (!Refill(supply)) return -1;
  }
  const size_t left = supply.m_nLeft;
  supply.m_nLeft = left - sizeof(GUID);
  unsigned char* const bytes = supply.m_abBytes + (sizeof supply.m_abBytes - left);
  GUID made;
  std::memcpy(&made, bytes, sizeof made);
  std::memset(bytes, 0, sizeof made); // thread storage outlives the call, so the wipe is kept
  made.Data3 = static_cast<uint16_t>((made.Data3 & 0x0FFF) | 0x4000); // version 4
  made.Data4[0] = static_cast<uint8_t>((made.Data4[0] & 0x3F) | 0x80); // RFC 4122 variant
  *guid = made;
  return 0;
}

} // namespace platform
