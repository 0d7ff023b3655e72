// The debugger output channel (OutputDebugStringW on Windows).
//
// Without a sink each call writes the text to the system's debugger output
// (OutputDebugStringW on Windows; one line of UTF-8 on standard error elsewhere).
// A process (the reference host, a test) may install a sink that receives the
// UTF-16 text instead. The sink is called on the calling thread, possibly from
// several threads at once, so it must be thread-safe itself.
//
// The channel keeps the installed sink and its context for the process, and
// per thread only a nesting count that is zero between calls.
#pragma once

#include <string_view>

#include "platform/Export.h"

namespace platform {

using DebugOutputSink = void (*)(std::u16string_view text, void* context);

// `text` is NUL-terminated; a null pointer is ignored. A sink may write a text
// itself: it goes to the same sink.
QV_PLATFORM_API void OutputDebugString(const char16_t* text);
// The same for a text whose length the caller knows; text.data()[text.size()]
// must be a NUL, as it is for a std::u16string.
QV_PLATFORM_API void OutputDebugString(std::u16string_view text);

// Installs `sink` (null restores the system's output). Safe to call while other
// threads write: each text goes whole to either the old or the new sink. The
// call waits until no thread is inside the old sink any more, so its context
// may be destroyed once it returns; a slow sink therefore delays it. It must
// not be called from inside a sink, which it would wait for forever.
QV_PLATFORM_API void SetDebugOutputSink(DebugOutputSink sink, void* context);

} // namespace platform
