#include "platform/DebugOutput.h"

#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "platform/Utf.h"

namespace platform {
namespace {

std::shared_mutex g_sinkMutex;
DebugOutputSink g_sink = nullptr;
void* g_sinkContext = nullptr;

} // namespace

void OutputDebugString(const char16_t* text) {
  if (!text) return;
  const std::u16string_view view(text);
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
