// The system's dynamic library loader as the host uses it: dlopen/dlsym on
// POSIX, LoadLibraryW/GetProcAddress on Windows. Paths are UTF-8.
#pragma once

#include <string>

// The module's file name in an installed tree, beside the executable.
extern const char* const NATIVE_MODULE_FILE_NAME;

// The library's handle, or null with `reason` set to the loader's message.
void* OpenNativeLibrary(const std::string& path, std::string& reason);
// The export `name`, or null when the library has none of that name.
void* FindNativeSymbol(void* pHandle, const char* name);
void CloseNativeLibrary(void* pHandle);

// Both forms show an undecodable byte as \xNN.
std::string EscapedByte(unsigned char byte);
