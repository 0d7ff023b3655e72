// The five functions the module exports to its host, by undecorated name with
// the C calling convention. Part of the contract in host/ (HostApi.h).
#pragma once

#include <cstdint>

#include "host/HostApi.h"
#include "platform/Compiler.h"

// Exported while the module is built (its target defines
// QUARVELIN_BUILDING_MODULE), imported by a host that links to it.
#if defined(QUARVELIN_BUILDING_MODULE)
#define QV_EXPORT extern "C" QV_DLL_EXPORT
#else
#define QV_EXPORT extern "C" QV_DLL_IMPORT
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
