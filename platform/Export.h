// Symbol visibility for the shared platform library.
#pragma once

#if defined(_WIN32)
#  define QV_PLATFORM_API __declspec(dllexport)
#else
#  define QV_PLATFORM_API __attribute__((visibility("default")))
#endif
