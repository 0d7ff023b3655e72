// Symbols of the shared platform library: exported while the library itself
// is built (its target defines QUARVELIN_BUILDING_PLATFORM), imported by its
// users.
#pragma once

#include "platform/Compiler.h"

#if defined(QUARVELIN_BUILDING_PLATFORM)
#define QV_PLATFORM_API QV_DLL_EXPORT
#else
#define QV_PLATFORM_API QV_DLL_IMPORT
#endif
