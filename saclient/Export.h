// Symbol visibility for the shared database client library.
#pragma once

#if defined(_WIN32)
#  define QV_SACLIENT_API __declspec(dllexport)
#else
#  define QV_SACLIENT_API __attribute__((visibility("default")))
#endif
