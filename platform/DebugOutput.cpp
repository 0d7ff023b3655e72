#include "platform/DebugOutput.h"

#include <string>

#include "platform/DebugOutputLock.h"
#include "platform/SystemDebugOutput.h"

namespace platform {
namespace {

// Writers hold the lock shared for as long as they are inside the sink, so the
// installer, which takes it exclusively, returns only once the old sink is left.
DebugOutputSink g_pfnSink = nullptr; // guarded by the debug-output lock
void* g_pSinkContext = nullptr;      // guarded by the debug-output lock

struct CSharedHold {
  CSharedHold() { LockDebugOutputShared(); }
  ~CSharedHold() { UnlockDebugOutputShared(); }
  CSharedHold(const CSharedHold&) = delete;
  CSharedHold& operator=(const CSharedHold&) = delete;
};

struct CExclusiveHold {
  CExclusiveHold() { LockDebugOutputExclusive(); }
  ~CExclusiveHold() { UnlockDebugOutputExclusive(); }
  CExclusiveHold(const CExclusiveHold&) = delete;
  CExclusiveHold& operator=(const CExclusiveHold&) = delete;
};

// Non-zero while the thread is inside the sink and so already holds the lock
// shared. A text written from there reuses that hold: taking the lock a second
// time could wait forever behind an installer that waits for this thread.
thread_local unsigned t_nSinkDepth = 0;

void CallSink(std::u16string_view text) {
  struct CDepth {
    CDepth() { ++t_nSinkDepth; }
    ~CDepth() { --t_nSinkDepth; }
  } depth;
  g_pfnSink(text, g_pSinkContext);
}

} // namespace

void OutputDebugString(const char16_t* text) {
  if (text) OutputDebugString(std::u16string_view(text));
}

void OutputDebugString(std::u16string_view view) {
  const char16_t* const text = view.data();
  if (t_nSinkDepth > 0) {
    CallSink(view);
    return;
  }
  {
    const CSharedHold hold;
    if (g_pfnSink) {
      CallSink(view);
      return;
    }
  }
  WriteToSystemDebugOutput(text, view);
}

void SetDebugOutputSink(DebugOutputSink sink, void* context) {
  const CExclusiveHold hold;
  g_pfnSink = sink;
  g_pSinkContext = context;
}

} // namespace platform
