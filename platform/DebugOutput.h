// The debugger output channel (OutputDebugStringW on Windows).
//
// Without a sink each call writes the text as one line of UTF-8 on standard error.
// A process (the reference host, a test) may install a sink that receives the
// UTF-16 text instead. The sink is called on the calling thread, possibly from
// several threads at once, so it must be thread-safe itself.
#pragma once

#include <string_view>

#include "platform/Export.h"

namespace platform {

using DebugOutputSink = void (*)(std::u16string_view text, void* context);

// `text` is NUL-terminated; a null pointer is ignored.
QV_PLATFORM_API void OutputDebugString(const char16_t* text);

// Installs `sink` (null restores standard error). Safe to call while other
// threads write: a writer sees either the old or the new sink, never a mix,
// and the call returns only once no other thread is still inside the old
// sink, so its context may be destroyed next. A sink may write a text or
// install a sink itself.
QV_PLATFORM_API void SetDebugOutputSink(DebugOutputSink sink, void* context);

} // namespace platform
