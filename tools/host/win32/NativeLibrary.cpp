#include "tools/host/NativeLibrary.h"

#include "platform/Utf.h"
#include "platform/win32/WindowsApi.h"
#include "tools/host/ModuleLibrary.h"

namespace {

constexpr UINT GBK_CODE_PAGE = 936;

std::wstring Wide(const std::string& utf8) {
  const std::u16string text = platform::Utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

// The UTF-8 form of `count` GBK bytes at `pBytes`, or empty when they are not
// one whole character.
std::string DecodeGbk(const char* pBytes, int count) {
  wchar_t units[2];
  const int length = MultiByteToWideChar(GBK_CODE_PAGE, MB_ERR_INVALID_CHARS, pBytes, count, units, 2);
  if (length <= 0) return {};
  return platform::Utf16ToUtf8(std::u16string(units, units + length));
}

} // namespace

const char* const NATIVE_MODULE_FILE_NAME = "Quarvelin.dll";

void* OpenNativeLibrary(const std::string& path, std::string& reason) {
  HMODULE handle = LoadLibraryW(Wide(path).c_str());
  if (!handle) reason = "LoadLibraryW failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(handle);
}

void* FindNativeSymbol(void* pHandle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(pHandle), name));
}

void CloseNativeLibrary(void* pHandle) { FreeLibrary(static_cast<HMODULE>(pHandle)); }

// A character at a time: GBK's characters are one byte below 0x80 and one or
// two bytes above, so a byte that starts no character is escaped alone.
std::string GbkToUtf8(const std::string& gbk) {
  std::string out;
  size_t position = 0;
  while (position < gbk.size()) {
    const unsigned char byte = static_cast<unsigned char>(gbk[position]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++position;
      continue;
    }
    std::string character;
    if (position + 1 < gbk.size()) character = DecodeGbk(gbk.data() + position, 2);
    if (!character.empty()) {
      out += character;
      position += 2;
      continue;
    }
    character = DecodeGbk(gbk.data() + position, 1);
    out += character.empty() ? EscapedByte(byte) : character;
    ++position;
  }
  return out;
}
