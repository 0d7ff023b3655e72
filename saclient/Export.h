// Symbols of the shared database client library: exported while the library
// itself is built (its target defines QUARVELIN_BUILDING_SACLIENT), imported
// by its users.
#pragma once

#include "platform/Compiler.h"

#if defined(QUARVELIN_BUILDING_SACLIENT)
#define QV_SACLIENT_API QV_DLL_EXPORT
#else
#define QV_SACLIENT_API QV_DLL_IMPORT
#endif
