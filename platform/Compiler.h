// Every compiler-specific spelling the code needs, behind one set of macros:
// the vector unit, inlining, the address sanitizer, calling convention and
// shared-library symbols. Other sources use these macros and standard C++
// (std::countr_zero for bit scans), never a compiler's own keywords.
#pragma once

// QV_VECTOR_SSE2: SSE2 may be used (<emmintrin.h>). GCC and Clang say so with
// __SSE2__, MSVC with _M_X64 or, for 32-bit x86, _M_IX86_FP >= 2 (/arch:SSE2,
// its default). The build option QUARVELIN_VECTOR_PATHS=OFF defines
// QUARVELIN_NO_VECTOR_PATHS, which leaves every vector path out, so that the
// plain paths are compiled and tested as a compiler without SSE2 sees them.
#if !defined(QUARVELIN_NO_VECTOR_PATHS)
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define QV_VECTOR_SSE2 1
#endif
#endif

// QV_NOINLINE: the function is never inlined. QV_ALWAYS_INLINE: an inline
// function that is inlined even where the optimiser would not choose to.
#if defined(_MSC_VER)
#define QV_NOINLINE __declspec(noinline)
#define QV_ALWAYS_INLINE __forceinline
#elif defined(__GNUC__)
#define QV_NOINLINE __attribute__((noinline))
#define QV_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define QV_NOINLINE
#define QV_ALWAYS_INLINE inline
#endif

// QV_ADDRESS_SANITIZER: the build runs under AddressSanitizer (GCC and MSVC
// define __SANITIZE_ADDRESS__, Clang answers __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif

// QV_THREAD_SANITIZER: the build runs under ThreadSanitizer (GCC defines
// __SANITIZE_THREAD__, Clang answers __has_feature).
#if defined(__SANITIZE_THREAD__)
#define QV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_THREAD_SANITIZER 1
#endif
#endif

// QV_CDECL: the C calling convention, which 32-bit Windows has to be told.
#if defined(_WIN32)
#define QV_CDECL __cdecl
#else
#define QV_CDECL
#endif

// QV_DLL_EXPORT / QV_DLL_IMPORT: a symbol a shared library defines for its
// users, as the library itself declares it and as its users do. ELF has no
// import form: both make the symbol visible in a library built with hidden
// visibility. Each library's Export.h picks one by a definition its own
// target sets while it is being built.
#if defined(_WIN32)
#define QV_DLL_EXPORT __declspec(dllexport)
#define QV_DLL_IMPORT __declspec(dllimport)
#elif defined(__GNUC__)
#define QV_DLL_EXPORT __attribute__((visibility("default")))
#define QV_DLL_IMPORT __attribute__((visibility("default")))
#else
#define QV_DLL_EXPORT
#define QV_DLL_IMPORT
#endif
