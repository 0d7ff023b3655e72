#include "platform/DebugOutput.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Utf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// Installing a sink must not return while any thread is still inside the one
// it replaces: the caller may destroy the old context next. A shared lock gave
// that at the price of two atomic operations on one cache line that every
// writing thread shares. Instead each writing thread owns a slot whose counter
// is odd while it is inside a sink, and the installer waits for every odd
// counter it sees to move on. A writer publishes its counter before reading the
// installed sink and the installer swaps the sink before reading the counters
// (all sequentially consistent), so either the writer sees the new sink or the
// installer sees the writer inside.
struct CInstalledSink {
  DebugOutputSink m_pfnSink;
  void* m_pContext;
};

std::atomic<CInstalledSink*> g_pInstalled{nullptr};

// Slots are never freed: a thread that ends returns its slot for the next new
// thread, so the list stays as long as the most threads that wrote at once and
// the installer can walk it without a lock.
struct alignas(64) CWriterSlot {
  std::atomic<uint64_t> m_nCalls{0};
  unsigned m_nDepth = 0; // nested calls from inside a sink count once
  CWriterSlot* m_pNext = nullptr;     // all slots, pushed at the head only
  CWriterSlot* m_pNextFree = nullptr; // under g_slotMutex
};

std::atomic<CWriterSlot*> g_pSlots{nullptr};
CWriterSlot* g_pFreeSlots = nullptr;
std::mutex g_slotMutex;
std::mutex g_installMutex;

thread_local CWriterSlot* t_pSlot = nullptr;

// Hands the slot back when its thread ends.
struct CSlotRelease {
  CWriterSlot* m_pSlot = nullptr;
  ~CSlotRelease() {
    if (!m_pSlot) return;
    std::lock_guard lock(g_slotMutex);
    m_pSlot->m_pNextFree = g_pFreeSlots;
    g_pFreeSlots = m_pSlot;
    t_pSlot = nullptr;
  }
};

thread_local CSlotRelease t_slotRelease;

CWriterSlot* TakeSlot() {
  CWriterSlot* slot = nullptr;
  {
    std::lock_guard lock(g_slotMutex);
    if (g_pFreeSlots) {
      slot = g_pFreeSlots;
      g_pFreeSlots = slot->m_pNextFree;
    } else {
      slot = new CWriterSlot;
      slot->m_pNext = g_pSlots.load(std::memory_order_relaxed);
      g_pSlots.store(slot, std::memory_order_release);
    }
  }
  t_slotRelease.m_pSlot = slot;
  t_pSlot = slot;
  return slot;
}

// Marks the thread inside a sink call for as long as it lives.
class CInsideSink {
public:
  CInsideSink() : m_slot(t_pSlot ? *t_pSlot : *TakeSlot()), m_bOutermost(m_slot.m_nDepth++ == 0) {
    if (m_bOutermost) m_slot.m_nCalls.store(m_slot.m_nCalls.load(std::memory_order_relaxed) + 1);
  }
  ~CInsideSink() {
    if (m_bOutermost) m_slot.m_nCalls.store(m_slot.m_nCalls.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    --m_slot.m_nDepth;
  }
  CInsideSink(const CInsideSink&) = delete;
  CInsideSink& operator=(const CInsideSink&) = delete;

private:
  CWriterSlot& m_slot;
  const bool m_bOutermost;
};

// The length of a NUL-terminated text; every trace passes through here, and
// the row renderings are a few hundred units long. The blocks read are
// 16-byte aligned, so none crosses into a page the text does not touch; the
// bytes around the text inside a block are ignored, which is why the
// sanitizers, which would call them out of bounds, are kept out.
#if defined(__SSE2__)
__attribute__((no_sanitize("address", "thread"))) unsigned NulBytes(const __m128i* block) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(block), _mm_setzero_si128())));
}

__attribute__((no_sanitize("address", "thread"))) size_t MeasureText(const char16_t* text) {
  const auto address = reinterpret_cast<uintptr_t>(text);
  if (address % sizeof(char16_t) != 0) return std::char_traits<char16_t>::length(text);
  const auto* block = reinterpret_cast<const __m128i*>(address & ~uintptr_t(15));
  // Bits for the bytes before the text in its first block are dropped.
  unsigned nuls = NulBytes(block) & (~0u << (address & 15));
  while (nuls == 0 && (reinterpret_cast<uintptr_t>(block + 1) & 63) != 0) nuls = NulBytes(++block);
  if (nuls == 0) {
    // Four blocks at a time, from a 64-byte boundary so a group stays in one page.
    ++block;
    const __m128i zero = _mm_setzero_si128();
    for (;; block += 4) {
      const __m128i first = _mm_or_si128(_mm_cmpeq_epi16(_mm_load_si128(block), zero),
                                         _mm_cmpeq_epi16(_mm_load_si128(block + 1), zero));
      const __m128i second = _mm_or_si128(_mm_cmpeq_epi16(_mm_load_si128(block + 2), zero),
                                          _mm_cmpeq_epi16(_mm_load_si128(block + 3), zero));
      if (_mm_movemask_epi8(_mm_or_si128(first, second)) != 0) break;
    }
    while ((nuls = NulBytes(block)) == 0) ++block;
  }
  const uintptr_t end = reinterpret_cast<uintptr_t>(block) + static_cast<unsigned>(__builtin_ctz(nuls));
  return (end - address) / sizeof(char16_t);
}
#else
size_t MeasureText(const char16_t* text) { return std::char_traits<char16_t>::length(text); }
#endif

} // namespace

void OutputDebugString(const char16_t* text) {
  if (!text) return;
  const std::u16string_view view(text, MeasureText(text));
  {
    const CInsideSink inside;
    if (const CInstalledSink* installed = g_pInstalled.load()) {
      installed->m_pfnSink(view, installed->m_pContext);
      return;
    }
  }
  std::string line = Utf16ToUtf8(view);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void SetDebugOutputSink(DebugOutputSink sink, void* context) {
  std::lock_guard lock(g_installMutex);
  CInstalledSink* const fresh = sink ? new CInstalledSink{sink, context} : nullptr;
  CInstalledSink* const old = g_pInstalled.exchange(fresh);
  // The calling thread's own slot is skipped: a sink that installs another
  // must not wait for itself.
  for (CWriterSlot* slot = g_pSlots.load(std::memory_order_acquire); slot; slot = slot->m_pNext) {
    if (slot == t_pSlot) continue;
    const uint64_t calls = slot->m_nCalls.load();
    if (calls % 2 == 0) continue;
    while (slot->m_nCalls.load() == calls) std::this_thread::yield();
  }
  delete old;
}

} // namespace platform
