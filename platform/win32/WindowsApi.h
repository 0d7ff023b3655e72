// <windows.h> as the platform library's Win32 forms include it: after our own
// headers, without the parts they do not use, without min/max macros, and
// without the macros that would rename our functions of the same names.
// Included only by Win32 sources: this folder's and the reference host's.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>

#undef GetModuleFileName
#undef GetPrivateProfileString
#undef OutputDebugString

namespace platform {

// The module's text unit and Windows' wchar_t are both 16-bit UTF-16 units.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wchar_t holds UTF-16 units");

inline const wchar_t* AsWide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline wchar_t* AsWide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }

} // namespace platform
