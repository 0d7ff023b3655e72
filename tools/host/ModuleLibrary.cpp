#include "tools/host/ModuleLibrary.h"

#include <dlfcn.h>
#include <iconv.h>

#include <cerrno>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/ExecutablePath.h"
#include "platform/Utf.h"

namespace {

constexpr uint32_t kExecutablePathCapacity = 4096;

std::string Escaped(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

template <typename Fn>
Fn Resolve(void* pHandle, const char* name, std::vector<std::string>& missing) {
  void* symbol = dlsym(pHandle, name);
  if (!symbol) missing.emplace_back(name);
  return reinterpret_cast<Fn>(symbol);
}

} // namespace

std::string DefaultModulePath() {
  char16_t executable[kExecutablePathCapacity] = {};
  platform::GetModuleFileName(executable, kExecutablePathCapacity);
  const std::filesystem::path beside =
      std::filesystem::path(platform::Utf16ToUtf8(executable)).parent_path() / "Quarvelin.so";
  std::error_code error;
  if (executable[0] != 0 && std::filesystem::is_regular_file(beside, error)) return beside.string();
  return QUARVELIN_DEFAULT_MODULE;
}

std::unique_ptr<CModuleLibrary> CModuleLibrary::Open(const std::string& path) {
  void* pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!pHandle) {
    const char* reason = dlerror();
    throw CModuleError("cannot load module " + path + ": " + (reason ? reason : "unknown error"));
  }
  std::unique_ptr<CModuleLibrary> library(new CModuleLibrary(path, pHandle));
  std::vector<std::string> missing;
  library->LoadModuleData = Resolve<LoadModuleDataFn>(pHandle, "LoadModuleData", missing);
  library->UnLoadModuleData = Resolve<UnLoadModuleDataFn>(pHandle, "UnLoadModuleData", missing);
  library->GetDesc = Resolve<ModuleTextFn>(pHandle, "GetDesc", missing);
  library->GetName = Resolve<ModuleTextFn>(pHandle, "GetName", missing);
  library->GetModuleKey = Resolve<ModuleTextFn>(pHandle, "GetModuleKey", missing);
  if (!missing.empty()) {
    std::string names;
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    throw CModuleError(path + " is not a processing module: it does not export " + names);
  }
  return library;
}

CModuleLibrary::~CModuleLibrary() { dlclose(m_pHandle); }

std::string CModuleLibrary::DescriptionUtf8() const {
  const char* description = GetDesc();
  return GbkToUtf8(description ? description : "");
}

std::string GbkToUtf8(const std::string& gbk) {
  std::string out;
  iconv_t converter = iconv_open("UTF-8", "GBK");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    for (unsigned char byte : gbk) out += byte < 0x80 ? std::string(1, static_cast<char>(byte)) : Escaped(byte);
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
    if (result == static_cast<size_t>(-1) && errno != E2BIG) {
      out += Escaped(static_cast<unsigned char>(*pIn));
      ++pIn;
      --inLeft;
    }
  }
  iconv_close(converter);
  return out;
}
