/*
 * Loads the module through dlopen and converts GBK text to UTF-8 with iconv, escaping the bytes
 * that cannot be converted.
 */
#include "tools/host/NativeLibrary.h"

#include <dlfcn.h>
#include <iconv.h>

#include <cerrno>
#include <vector>

#include "tools/host/ModuleLibrary.h"

const char* const NATIVE_MODULE_FILE_NAME = "Quarvelin.so";

void* OpenNativeLibrary(const std::string& path, std::string& reason) {
  // RTLD_NOW resolves symbols at once, so a missing function fails here with a reason instead of
  // at its first call.
  void* pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!pHandle) {
    const char* message = dlerror();
    reason = message ? message : "unknown error";
  }
  return pHandle;
}

void* FindNativeSymbol(void* pHandle, const char* name) { return dlsym(pHandle, name); }

void CloseNativeLibrary(void* pHandle) { dlclose(pHandle); }

std::string GbkToUtf8(const std::string& gbk) {
  std::string out;
  iconv_t converter = iconv_open("UTF-8", "GBK");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    for (unsigned char byte : gbk) out += byte < 0x80 ? std::string(1, static_cast<char>(byte)) : EscapedByte(byte);
    return out;
  }
  std::vector<char> input(gbk.begin(), gbk.end());
  char* pIn = input.data();
  size_t inLeft = input.size();
  while (inLeft > 0) {
    char buffer[256];
    char* pOut = buffer;
    size_t outLeft = sizeof buffer;
    const size_t result = iconv(converter, &pIn, &inLeft, &pOut, &outLeft);
    out.append(buffer, static_cast<size_t>(pOut - buffer));
    // E2BIG only means that the buffer is full, and the next pass goes on from pIn. On an invalid
    // or cut-off character one byte is escaped and skipped, so the loop moves on and ends.
    if (result == static_cast<size_t>(-1) && errno != E2BIG) {
      out += EscapedByte(static_cast<unsigned char>(*pIn));
      ++pIn;
      --inLeft;
    }
  }
  iconv_close(converter);
  return out;
}
