// The five functions the module exports to its host, by undecorated name with
// the C calling convention.
#pragma once

#include <cstdint>

#include "host/HostApi.h"

#if defined(_WIN32)
#  define QV_EXPORT extern "C" __declspec(dllexport)
#  define QV_CDECL __cdecl
#else
#  define QV_EXPORT extern "C" __attribute__((visibility("default")))
#  define QV_CDECL
#endif

// Registers the handler for command 4126 with the host's message manager.
QV_EXPORT int32_t QV_CDECL LoadModuleData(ServerObject* pServerObject);
// Unregisters command 4126.
QV_EXPORT int32_t QV_CDECL UnLoadModuleData();
// The module's description, GBK-encoded.
QV_EXPORT const char* QV_CDECL GetDesc();
// "Quarvelin".
QV_EXPORT const char* QV_CDECL GetName();
// The 16-character module key fixed at build time.
QV_EXPORT const char* QV_CDECL GetModuleKey();

// Function types, for hosts resolving the exports by name.
using LoadModuleDataFn = int32_t(QV_CDECL*)(ServerObject*);
using UnLoadModuleDataFn = int32_t(QV_CDECL*)();
using ModuleTextFn = const char*(QV_CDECL*)();
