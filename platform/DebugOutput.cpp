#include "platform/DebugOutput.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "platform/Utf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

std::shared_mutex g_sinkMutex;
DebugOutputSink g_sink = nullptr;
void* g_sinkContext = nullptr;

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
    std::shared_lock lock(g_sinkMutex);
    if (g_sink) {
      g_sink(view, g_sinkContext);
      return;
    }
  }
  std::string line = Utf16ToUtf8(view);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void SetDebugOutputSink(DebugOutputSink sink, void* context) {
  std::unique_lock lock(g_sinkMutex);
  g_sink = sink;
  g_sinkContext = context;
}

} // namespace platform
